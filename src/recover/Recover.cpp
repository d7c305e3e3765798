#include "recover/Recover.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "audio/Resampler.h"
#include "recover/CellTracker.h"
#include "recover/CentredMean.h"
#include "recover/Framer.h"
#include "recover/HumCanceller.h"
#include "recover/Leader.h"
#include "recover/SoftBits.h"
#include "recover/TapeMap.h"

namespace tavlin {

namespace {

constexpr size_t kBlock = CentredMean::kMaxBlock;

// Front end lengths, in cells: the low-pass that shapes the decision signal,
// and the wider one the leader search uses.
constexpr double kSmoothCells = 0.25;
constexpr double kAcquireCells = 0.5;
constexpr double kEdgeBlockCells = 16;

// The equaliser undoes a one-pole high-pass (the AC coupling of a real
// capture): e = y + (leaky integral of y) / tau. Candidates for tau, in
// 1/32 cell, weakest first; 0 is no equaliser.
constexpr std::array<double, 12> kEqualiserTaus = {0,   48,  34,  24, 17,  12,
                                                   8.5, 6.0, 4.2, 3,  2.1, 1.5};
constexpr double kEqualiserLeakCells = 4;           // the integral forgets over this many cells
constexpr double kEqualiserDcCells = 6;             // DC removal after the equaliser
constexpr double kStrongerEqualiserMargin = 0.005;  // a stronger tau must win by this
constexpr std::array<size_t, 4> kEqualiserFirstJudged = {0, 4, 8, 11};

// The equaliser is judged on a stretch that begins shortly before the
// leader's tail and runs into the data, where phase distortion shows.
constexpr double kJudgeBeforeCells = 20;
constexpr double kJudgeCells = 700;
constexpr int kJudgeSkipCells = 100;  // the loop settles first
constexpr int kJudgeLeastCells = 200;
constexpr double kJudgeGridFrom = 16;  // cells into the stretch where the grid is sought
constexpr double kJudgeGridTo = 200;

// Following starts on the leader at most this far before its end, with the
// grid sought over the next kGridCells.
constexpr double kStartBeforeEndCells = 1024;
constexpr double kGridBeforeCells = 8;
constexpr double kGridCells = 400;
constexpr double kGridMarginSamples = 64;
constexpr double kWarmUpCells = 32;  // filters settle before the grid

constexpr double kHeldSeconds = 2.5;  // the look-back the search of a file's start needs

int OddLength(double samples) {
  return std::max(1, static_cast<int>(std::lround(samples))) | 1;
}

// Runs a restarted filter over all of `in`, writing in.size() outputs.
void FilterAll(CentredMean& filter, std::span<const float> in, float* out, bool residual) {
  filter.Restart();
  size_t written = 0;
  for (size_t at = 0; at < in.size(); at += kBlock) {
    const std::span<const float> part = in.subspan(at, std::min(kBlock, in.size() - at));
    written += residual ? filter.Residual(part, out + written) : filter.Mean(part, out + written);
  }
  written += residual ? filter.FinishResidual(out + written) : filter.FinishMean(out + written);
}

// Samples are held to [-1, 1]; anything else (NaN too) becomes the nearest limit.
float Sane(float v) {
  v = v > -1.f ? v : -1.f;
  return v < 1.f ? v : 1.f;
}

}  // namespace

Outcome CheckRecoverRate(double sampleRate) {
  if (sampleRate >= kRecoverLowestRate && sampleRate <= kRecoverHighestRate) return Outcome::Ok();
  char text[160];
  std::snprintf(text, sizeof text,
                "The recording's sample rate is %g Hz; Recover reads recordings of %g Hz to %g Hz.",
                sampleRate, kRecoverLowestRate, kRecoverHighestRate);
  return Outcome::Fail(text);
}

class RecoverEngine {
 public:
  explicit RecoverEngine(double rate);

  void Push(std::span<const float> samples);
  void Finish();
  RecoveredTape& Tape() {
    m_map.Fill(m_tape);
    m_tape.m_seconds = static_cast<double>(m_head) / m_rate;
    return m_tape;
  }
  const RecoveredFile* FileInProgress() const { return m_framer.FileInProgress(); }
  void KeepCopies(bool keep) { m_framer.KeepCopies(keep); }

 private:
  enum class Mode { Search, Pending, Follow, Done };

  void TakeFrontEnd(const float* y, size_t count);
  void Run(bool final);
  bool Search(bool final);
  bool StartStretch(bool final);
  bool Follow(bool final);
  void FeedChain(const float* y, size_t count);
  void TakeCells(bool last = false);
  void EndStretch();
  void RestartSearch(int64_t from);

  void Copy(int64_t from, size_t count, float* out) const;
  int64_t Oldest() const {
    return std::max<int64_t>(0, m_head - static_cast<int64_t>(m_held.size()));
  }
  // The recording from `from` for `count` samples, equalised with tau (in
  // 1/32 cell; 0 none), in m_window.
  const float* Equalise(int64_t from, size_t count, double tau);
  std::optional<CellGrid> Grid(const float* signal, size_t count, size_t from, size_t to);

  double m_rate;
  double m_cell;
  int m_smoothLength;
  int m_acquireLength;
  int m_edgeBlock;
  double m_leak;

  // Front end: DC, drift and hum removed, and the recording after it, held
  // for a while.
  LowBandRemoval m_lowBand;
  HumCanceller m_hum;
  std::vector<float> m_held;  // ring
  size_t m_heldMask;
  int64_t m_head = 0;  // front-end samples so far
  std::vector<float> m_input;
  std::vector<float> m_frontOut;

  Mode m_mode = Mode::Search;
  // Search for a leader.
  int64_t m_searchAt = 0;
  int64_t m_searchFrom = 0;  // where the search last began
  CentredMean m_acquire1, m_acquire2;
  EdgeDetector m_edges;
  LeaderRunFinder m_runs;
  std::vector<double> m_edgeTimes;
  LeaderRun m_run;

  // Following a stretch: equaliser, DC removal, low-pass, running integral.
  double m_tau = 0;  // samples; 0 no equaliser
  double m_accumulator = 0;
  CentredMean m_equaliserDc, m_smooth1, m_smooth2;
  int64_t m_followAt = 0;
  RunningIntegral m_integral;
  CellTracker m_tracker;
  SoftBitStage m_soft;
  Framer m_framer;
  std::vector<TrackedCell> m_cells;
  std::vector<SoftBit> m_bits;
  std::array<std::vector<float>, 3> m_chain;

  // Scratch for judging equalisers and finding the grid.
  std::vector<float> m_window, m_windowEq, m_windowA, m_windowB;
  RunningIntegral m_windowIntegral;
  std::vector<TrackedCell> m_windowCells;
  std::vector<double> m_gridEdges;

  TapeMapBuilder m_map;
  RecoveredTape m_tape;
};

RecoverEngine::RecoverEngine(double rate)
    : m_rate(rate),
      m_cell(rate / kCellsPerSecond),
      m_smoothLength(OddLength(kSmoothCells * m_cell)),
      m_acquireLength(OddLength(kAcquireCells * m_cell)),
      m_edgeBlock(static_cast<int>(kEdgeBlockCells * m_cell)),
      m_leak(std::exp(-1.0 / (kEqualiserLeakCells * m_cell))),
      m_lowBand(m_cell),
      m_hum(rate),
      m_held(std::bit_ceil(static_cast<size_t>(kHeldSeconds * rate))),
      m_heldMask(m_held.size() - 1),
      m_input(kBlock),
      m_frontOut(kBlock),
      m_acquire1(m_acquireLength),
      m_acquire2(m_acquireLength),
      m_edges(m_cell, m_edgeBlock),
      m_runs(m_cell),
      m_equaliserDc(static_cast<int>(kEqualiserDcCells * m_cell) | 1),
      m_smooth1(m_smoothLength),
      m_smooth2(m_smoothLength),
      m_integral(4 * kBlock),
      m_tracker(m_cell),
      m_framer(rate),
      m_windowIntegral(static_cast<size_t>((kJudgeBeforeCells + kJudgeCells + 4) * m_cell)),
      m_map(rate) {
  m_tape.m_sampleRate = rate;
  const size_t window = static_cast<size_t>(
      std::max(kJudgeBeforeCells + kJudgeCells, kGridBeforeCells + kGridCells + 4) * m_cell +
      2 * kGridMarginSamples);
  m_window.resize(window);
  m_windowEq.resize(window);
  m_windowA.resize(window);
  m_windowB.resize(window);
  m_windowCells.reserve(static_cast<size_t>(kJudgeCells * 1.5));
  m_gridEdges.reserve(window);
  m_edgeTimes.reserve(kBlock);
  m_cells.reserve(kBlock);
  m_bits.reserve(kBlock);
  for (std::vector<float>& buffer : m_chain) buffer.resize(kBlock);
  RestartSearch(0);
}

void RecoverEngine::Push(std::span<const float> samples) {
  while (!samples.empty() && m_mode != Mode::Done) {
    const size_t n = std::min(samples.size(), kBlock);
    for (size_t k = 0; k < n; ++k) m_input[k] = Sane(samples[k]);
    samples = samples.subspan(n);
    const size_t out = m_lowBand.Push({m_input.data(), n}, m_frontOut.data());
    m_hum.Process({m_frontOut.data(), out});
    TakeFrontEnd(m_frontOut.data(), out);
    Run(false);
  }
}

void RecoverEngine::Finish() {
  if (m_mode == Mode::Done) return;
  const size_t out = m_lowBand.Finish(m_frontOut.data());
  m_hum.Process({m_frontOut.data(), out});
  TakeFrontEnd(m_frontOut.data(), out);
  Run(true);
  m_framer.Close(m_tape.m_files);
  m_mode = Mode::Done;
}

void RecoverEngine::TakeFrontEnd(const float* y, size_t count) {
  m_map.AddLevel(m_head, y, count);
  // In at most two pieces: the ring's end, then its start.
  for (size_t k = 0; k < count;) {
    const size_t at = static_cast<size_t>(m_head + static_cast<int64_t>(k)) & m_heldMask;
    const size_t n = std::min(count - k, m_held.size() - at);
    std::copy_n(y + k, n, m_held.begin() + static_cast<std::ptrdiff_t>(at));
    k += n;
  }
  m_head += static_cast<int64_t>(count);
}

void RecoverEngine::Copy(int64_t from, size_t count, float* out) const {
  for (size_t k = 0; k < count;) {
    const size_t at = static_cast<size_t>(from + static_cast<int64_t>(k)) & m_heldMask;
    const size_t n = std::min(count - k, m_held.size() - at);
    std::copy_n(m_held.begin() + static_cast<std::ptrdiff_t>(at), n, out + k);
    k += n;
  }
}

void RecoverEngine::Run(bool final) {
  for (bool more = true; more;) {
    switch (m_mode) {
      case Mode::Search:
        more = Search(final);
        break;
      case Mode::Pending:
        more = StartStretch(final);
        break;
      case Mode::Follow:
        more = Follow(final);
        break;
      case Mode::Done:
        more = false;
        break;
    }
  }
}

void RecoverEngine::RestartSearch(int64_t from) {
  m_mode = Mode::Search;
  m_searchAt = std::max(from, Oldest());
  m_searchFrom = m_searchAt;
  m_acquire1.Restart();
  m_acquire2.Restart();
  m_edges.Restart(m_searchAt);
  m_runs.Restart();
}

bool RecoverEngine::Search(bool final) {
  std::vector<float>& a = m_chain[0];
  std::vector<float>& b = m_chain[1];
  std::optional<LeaderRun> run;
  auto scan = [&](const float* signal, size_t count) {
    m_edgeTimes.clear();
    m_edges.Push({signal, count}, m_edgeTimes);
    for (double edge : m_edgeTimes) {
      if ((run = m_runs.Push(edge))) return;
    }
  };
  while (m_searchAt < m_head && !run) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(m_head - m_searchAt, kBlock));
    Copy(m_searchAt, n, a.data());
    m_searchAt += static_cast<int64_t>(n);
    const size_t n1 = m_acquire1.Mean({a.data(), n}, b.data());
    const size_t n2 = m_acquire2.Mean({b.data(), n1}, a.data());
    scan(a.data(), n2);
  }
  if (!run && final) {
    size_t n1 = m_acquire1.FinishMean(b.data());
    size_t n2 = m_acquire2.Mean({b.data(), n1}, a.data());
    n2 += m_acquire2.FinishMean(a.data() + n2);
    scan(a.data(), n2);
    if (!run) {
      m_edgeTimes.clear();
      m_edges.Finish(m_edgeTimes);
      for (double edge : m_edgeTimes) {
        if ((run = m_runs.Push(edge))) break;
      }
    }
    if (!run) run = m_runs.Finish();
    if (!run) {
      m_mode = Mode::Done;
      return false;
    }
  }
  if (!run) return false;
  m_run = *run;
  m_mode = Mode::Pending;
  return true;
}

const float* RecoverEngine::Equalise(int64_t from, size_t count, double tau) {
  Copy(from, count, m_window.data());
  if (tau <= 0) return m_window.data();
  const double gain = 1.0 / (tau * m_cell / kCellSamples);
  double accumulator = 0;
  for (size_t k = 0; k < count; ++k) {
    accumulator = accumulator * m_leak + m_window[k];
    m_windowEq[k] = static_cast<float>(m_window[k] + gain * accumulator);
  }
  FilterAll(m_equaliserDc, {m_windowEq.data(), count}, m_window.data(), true);
  return m_window.data();
}

std::optional<CellGrid> RecoverEngine::Grid(const float* signal, size_t count, size_t from,
                                            size_t to) {
  from = std::min(from, count);
  to = std::min(to, count);
  if (to <= from) return std::nullopt;
  const std::span<const float> part(signal + from, to - from);
  FilterAll(m_acquire1, part, m_windowA.data(), false);
  FilterAll(m_acquire2, {m_windowA.data(), part.size()}, m_windowB.data(), false);
  std::optional<CellGrid> grid =
      FitLeaderGrid({m_windowB.data(), part.size()}, part, m_cell, m_edgeBlock, m_gridEdges);
  if (grid) grid->m_start += static_cast<double>(from);
  return grid;
}

bool RecoverEngine::StartStretch(bool final) {
  // Judge every equaliser on the leader's tail and the data after it.
  const int64_t judgeFrom =
      std::max(Oldest(), static_cast<int64_t>(m_run.m_tail - kJudgeBeforeCells * m_cell));
  int64_t judgeTo = static_cast<int64_t>(m_run.m_tail + kJudgeCells * m_cell);
  if (m_head < judgeTo && !final) return false;
  judgeTo = std::min(judgeTo, m_head);
  const size_t judged = static_cast<size_t>(std::max<int64_t>(0, judgeTo - judgeFrom));

  // The eye quality of each equaliser judged, or none when the loop could
  // not follow; not yet judged.
  std::array<std::optional<double>, kEqualiserTaus.size()> quality;
  std::array<bool, kEqualiserTaus.size()> judgedTau{};
  const auto judge = [&](size_t index) {
    if (judgedTau[index]) return;
    judgedTau[index] = true;
    const float* equalised = Equalise(judgeFrom, judged, kEqualiserTaus[index]);
    const std::optional<CellGrid> grid =
        Grid(equalised, judged, static_cast<size_t>(kJudgeGridFrom * m_cell - kGridMarginSamples),
             static_cast<size_t>(kJudgeGridTo * m_cell));
    if (!grid) return;
    FilterAll(m_smooth1, {equalised, judged}, m_windowA.data(), false);
    FilterAll(m_smooth2, {m_windowA.data(), judged}, m_windowB.data(), false);
    m_windowIntegral.Restart(0);
    m_windowIntegral.Append(m_windowB.data(), judged);
    CellTracker tracker(m_cell);
    tracker.Start(grid->m_start, grid->m_period);
    m_windowCells.clear();
    tracker.Follow(m_windowIntegral, m_windowCells);
    if (m_windowCells.size() < static_cast<size_t>(kJudgeSkipCells + kJudgeLeastCells)) return;
    quality[index] =
        EyeQuality(m_windowCells.data() + kJudgeSkipCells, m_windowCells.size() - kJudgeSkipCells);
  };
  // The choice among those judged: weakest first, a stronger one only when
  // it wins by the margin.
  const auto choose = [&]() -> std::optional<size_t> {
    std::optional<size_t> best;
    for (size_t k = 0; k < quality.size(); ++k) {
      if (quality[k] && (!best || *quality[k] > *quality[*best] + kStrongerEqualiserMargin)) {
        best = k;
      }
    }
    return best;
  };
  // The eye quality rises and falls once along the candidates: a few spread
  // over them, then the neighbours of the best until none does better.
  for (const size_t index : kEqualiserFirstJudged) judge(index);
  for (std::optional<size_t> best = choose(), before = std::optional<size_t>{}; best != before;
       before = best, best = choose()) {
    if (*best > 0) judge(*best - 1);
    if (*best + 1 < kEqualiserTaus.size()) judge(*best + 1);
  }
  const std::optional<size_t> chosen = choose();
  const std::optional<double> bestQuality = chosen ? quality[*chosen] : std::optional<double>{};
  const double bestTau = chosen ? kEqualiserTaus[*chosen] : 0;
  const int64_t resume = static_cast<int64_t>(m_run.m_last) + static_cast<int64_t>(m_cell);
  if (!bestQuality) {
    RestartSearch(resume);
    return true;
  }

  // The grid near the end of the leader, with the chosen equaliser.
  const double start = std::max(m_run.m_first, m_run.m_last - kStartBeforeEndCells * m_cell);
  const int64_t gridFrom = std::max(
      Oldest(), static_cast<int64_t>(start - kGridBeforeCells * m_cell - kGridMarginSamples));
  const int64_t gridTo = std::min(m_head, static_cast<int64_t>(start + kGridCells * m_cell));
  const size_t gridCount = static_cast<size_t>(std::max<int64_t>(0, gridTo - gridFrom));
  std::optional<CellGrid> grid =
      Grid(Equalise(gridFrom, gridCount, bestTau), gridCount, 0, gridCount);
  if (!grid) {
    RestartSearch(resume);
    return true;
  }

  const int64_t chainFrom =
      std::max(Oldest(), gridFrom - static_cast<int64_t>(kWarmUpCells * m_cell));
  m_tau = bestTau > 0 ? bestTau * m_cell / kCellSamples : 0;
  m_accumulator = 0;
  m_equaliserDc.Restart();
  m_smooth1.Restart();
  m_smooth2.Restart();
  m_integral.Restart(chainFrom);
  m_followAt = chainFrom;
  m_tracker.Start(grid->m_start + static_cast<double>(gridFrom), grid->m_period);
  m_soft.Restart();
  StretchInfo info;
  info.m_speedPercent = (m_cell / grid->m_period - 1) * 100;
  info.m_equaliser = bestTau / kCellSamples;
  info.m_eyeQuality = *bestQuality;
  m_framer.Restart(info);
  m_mode = Mode::Follow;
  return true;
}

void RecoverEngine::FeedChain(const float* y, size_t count) {
  std::vector<float>& a = m_chain[0];
  std::vector<float>& b = m_chain[1];
  std::vector<float>& c = m_chain[2];
  const float* signal = y;
  size_t n = count;
  if (m_tau > 0) {
    const double gain = 1.0 / m_tau;
    double accumulator = m_accumulator;
    for (size_t k = 0; k < count; ++k) {
      accumulator = accumulator * m_leak + y[k];
      b[k] = static_cast<float>(y[k] + gain * accumulator);
    }
    m_accumulator = accumulator;
    n = m_equaliserDc.Residual({b.data(), count}, c.data());
    signal = c.data();
  }
  const size_t n1 = m_smooth1.Mean({signal, n}, a.data());
  const size_t n2 = m_smooth2.Mean({a.data(), n1}, b.data());
  m_integral.Append(b.data(), n2);
  TakeCells();
}

void RecoverEngine::TakeCells(bool last) {
  m_cells.clear();
  m_tracker.EndOnStronger(!m_framer.InFile());
  m_tracker.Follow(m_integral, m_cells, last);
  for (const TrackedCell& cell : m_cells) {
    m_map.AddCell(cell.m_start, cell.m_period, (m_cell / cell.m_period - 1) * 100);
  }
  m_bits.clear();
  m_soft.Push(m_cells.data(), m_cells.size(), m_bits);
  m_framer.Push(m_bits.data(), m_bits.size(), m_tape.m_files);
}

void RecoverEngine::EndStretch() {
  m_bits.clear();
  m_soft.Finish(m_bits);
  m_framer.Push(m_bits.data(), m_bits.size(), m_tape.m_files);
  m_framer.Finish(m_tape.m_files);
}

bool RecoverEngine::Follow(bool final) {
  std::vector<float>& y = m_window;
  while (m_followAt < m_head && !m_tracker.Ended()) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(m_head - m_followAt, kBlock));
    Copy(m_followAt, n, y.data());
    m_followAt += static_cast<int64_t>(n);
    FeedChain(y.data(), n);
  }
  if (!m_tracker.Ended() && final) {
    // The recording is over: the filters give up their last samples.
    std::vector<float>& a = m_chain[0];
    std::vector<float>& b = m_chain[1];
    std::vector<float>& c = m_chain[2];
    size_t n = 0;
    const float* signal = c.data();
    if (m_tau > 0) n = m_equaliserDc.FinishResidual(c.data());
    size_t n1 = m_smooth1.Mean({signal, n}, a.data());
    n1 += m_smooth1.FinishMean(a.data() + n1);
    size_t n2 = m_smooth2.Mean({a.data(), n1}, b.data());
    n2 += m_smooth2.FinishMean(b.data() + n2);
    m_integral.Append(b.data(), n2);
    TakeCells(true);
  }
  if (m_tracker.Ended()) {
    EndStretch();
    // The search goes on from where the stretch ended, and always beyond
    // where it last began: a stretch ended by a stronger signal ends where
    // that began.
    RestartSearch(std::max(static_cast<int64_t>(m_tracker.Now()),
                           m_searchFrom + static_cast<int64_t>(m_cell)));
    return true;
  }
  if (final) {
    EndStretch();
    m_mode = Mode::Done;
  }
  return false;
}

namespace {

// The rate the engine follows a recording of `sampleRate` at.
double FollowedRate(double sampleRate) {
  return std::max(sampleRate, kRecoverFollowedRate);
}

}  // namespace

TapeRecoverer::TapeRecoverer(double sampleRate, const RecoverOptions& options)
    : m_sampleRate(sampleRate) {
  double followed = FollowedRate(sampleRate);
  if (followed != sampleRate) {
    m_resampler = std::make_unique<Resampler>();
    // The rates are within reach of the resampler; should it still refuse,
    // the engine follows the recording as it is.
    if (!m_resampler->Create(sampleRate, followed)) {
      m_resampler.reset();
      followed = sampleRate;
    }
  }
  m_engine = std::make_unique<RecoverEngine>(followed);
  m_engine->KeepCopies(options.m_keepCopies);
}
TapeRecoverer::~TapeRecoverer() = default;

void TapeRecoverer::Push(std::span<const float> samples) {
  if (!m_resampler) return m_engine->Push(samples);
  if (samples.empty()) return;  // an empty span would drain the resampler
  Resample(samples);
}
void TapeRecoverer::Finish() {
  if (m_resampler) Resample({});  // what the resampler still holds
  m_engine->Finish();
}
void TapeRecoverer::Resample(std::span<const float> samples) {
  m_resampler->Process(samples, [this](std::span<const float> made) {
    m_engine->Push(made);
    return Outcome::Ok();
  });
}
const RecoveredTape& TapeRecoverer::Tape() const {
  RecoveredTape& tape = m_engine->Tape();
  tape.m_sampleRate = m_sampleRate;
  return tape;
}
const RecoveredFile* TapeRecoverer::FileInProgress() const {
  return m_engine->FileInProgress();
}
RecoveredTape TapeRecoverer::TakeTape() {
  RecoveredTape& tape = m_engine->Tape();
  tape.m_sampleRate = m_sampleRate;
  return std::move(tape);
}

Outcome RecoverTape(SampleSource& source, RecoveredTape& tape, const RecoverProgress& progress,
                    const RecoverOptions& options) {
  const double rate = source.SampleRate();
  if (Outcome check = CheckRecoverRate(rate); !check) return check;
  constexpr size_t kReadBlock = 1 << 14;
  constexpr int64_t kReportEvery = 1 << 16;  // a second and a half at 44100 Hz
  TapeRecoverer recoverer(rate, options);
  std::vector<float> block(kReadBlock);
  const int64_t length = source.Length();
  int64_t read = 0;
  int64_t nextReport = 0;
  bool cancelled = false;
  for (;;) {
    if (progress && read >= nextReport) {
      const double fraction =
          length > 0 ? std::min(1.0, static_cast<double>(read) / static_cast<double>(length)) : -1;
      if (!progress(fraction)) {
        cancelled = true;
        break;
      }
      nextReport = read + kReportEvery;
    }
    const size_t got = source.Read(block);
    if (got == 0) break;
    recoverer.Push({block.data(), got});
    read += static_cast<int64_t>(got);
  }
  recoverer.Finish();
  tape = recoverer.TakeTape();
  tape.m_cancelled = cancelled;
  if (progress && !cancelled) progress(1.0);
  return Outcome::Ok();
}

}  // namespace tavlin
