#include "device/LiveCapture.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "decode/TapeSignal.h"
#include "tape/TapeLayout.h"

namespace tavlin {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kReadFrames = 4096;
// The most the decoding takes in one step, in seconds of the tape: a step
// stays short for the window that calls it.
constexpr double kStepSeconds = 1.0;
// Auto settles on a channel once one carries the tape's band this loud over
// this long.
constexpr double kChooseSeconds = 0.5;
constexpr double kChooseLevel = 0.0031622776601683794;  // kNoSignalDb as an amplitude

constexpr double kSampleScale = 1.0 / 32768.0;

// How long a record's two copies and a file's head last on the tape.
constexpr double kRecordSeconds =
    static_cast<double>(kTapeRecordBytes) * kBitsPerByte / kCellsPerSecond;
constexpr double kHeadSeconds = static_cast<double>(TapeCopyCell(1, TapeCopy::A)) / kCellsPerSecond;
// A gap this close to a file's stretch may have cost it its start or end.
constexpr double kTouchMarginSeconds = 1.0;
// A file read again is the same file when it starts this close.
constexpr double kSameFileSeconds = 1.0;

// One-pole filters around the tape's band, for Auto's choice.
double PoleOf(double hz, int rate) {
  return std::exp(-2.0 * 3.141592653589793 * hz / rate);
}

}  // namespace

struct LiveCapture::Shared {
  std::mutex m_mutex;
  std::vector<int16_t> m_ring;
  int64_t m_first = 0;   // ring frame of the oldest frame held
  int64_t m_held = 0;    // frames held
  int64_t m_handed = 0;  // frames ever put in
  // Frames skipped for the reading: from ring frame m_at on, the frames are
  // those of the master from m_master.
  struct Jump {
    int64_t m_at = 0;
    int64_t m_master = 0;
  };
  std::vector<Jump> m_jumps;
  std::vector<CaptureGap> m_gaps;
  LevelMeter m_meter;
  int64_t m_masterFrames = 0;
  // The reading is skipping frames, from master frame m_skipFrom on.
  bool m_skipping = false;
  int64_t m_skipFrom = 0;

  explicit Shared(int rate) : m_meter(rate) {}
};

std::string_view CaptureEndText(CaptureEnd end) {
  switch (end) {
    case CaptureEnd::Running:
      return "running";
    case CaptureEnd::Stopped:
      return "stopped by hand";
    case CaptureEnd::Limit:
      return "stopped at the time limit";
    case CaptureEnd::Silence:
      return "stopped after the silence that followed the last file";
    case CaptureEnd::DeviceFailed:
      return "stopped: the device failed";
    case CaptureEnd::MasterFailed:
      return "stopped: the master could not be written";
  }
  return "";
}

LiveCapture::LiveCapture(CaptureStream& stream, CaptureOptions options)
    : m_stream(stream), m_options(std::move(options)), m_format(stream.Format()) {}

LiveCapture::~LiveCapture() {
  Stop();
  if (m_thread.joinable()) m_thread.join();
}

Outcome LiveCapture::Open() {
  if (m_format.m_channels < 1 || m_format.m_channels > kMaxChannels) {
    return Outcome::Fail("The device '" + m_stream.DeviceName() + "' sends " +
                         std::to_string(m_format.m_channels) + " channels; Tavlin records 1 to 8.");
  }
  if (Outcome rate = CheckRecoverRate(m_format.m_rate); !rate) {
    return Outcome::Fail("The device '" + m_stream.DeviceName() + "' runs at " +
                         std::to_string(m_format.m_rate) + " Hz; Recover reads " +
                         std::to_string(static_cast<int>(kRecoverLowestRate)) + " Hz to " +
                         std::to_string(static_cast<int>(kRecoverHighestRate)) +
                         " Hz. Set the device to another rate.");
  }
  const ChannelChoice choice = m_options.m_channel;
  if (m_format.m_channels == 1 && choice == ChannelChoice::Right) {
    return Outcome::Fail("The device '" + m_stream.DeviceName() +
                         "' has one channel; there is no right one to read.");
  }
  if (m_format.m_channels == 1) {
    m_channel = 0;
  } else if (choice == ChannelChoice::Left || choice == ChannelChoice::Right) {
    m_channel = choice == ChannelChoice::Left ? 0 : 1;
  } else if (choice == ChannelChoice::Mix) {
    m_channel = kMixedChannel;
  }
  if (Outcome created =
          m_master.Create(m_options.m_masterPath, m_format, m_options.m_replaceMaster);
      !created) {
    return created;
  }
  const auto channels = static_cast<size_t>(m_format.m_channels);
  m_shared = std::make_unique<Shared>(m_format.m_rate);
  m_shared->m_ring.resize(
      static_cast<size_t>(std::max(1.0, m_options.m_decodeBufferSeconds) * m_format.m_rate) *
      channels);
  m_readBlock.resize(kReadFrames * channels);
  m_takeBlock.resize(static_cast<size_t>(kStepSeconds * m_format.m_rate) * channels);
  m_samples.resize(m_takeBlock.size() / channels);
  const int readers = m_channel == -2 ? m_format.m_channels : 1;
  for (int k = 0; k < readers; ++k) {
    m_recoverers.push_back(std::make_unique<TapeRecoverer>(m_format.m_rate));
  }
  m_bandEnergy.assign(channels, 0.0);
  m_bandState.assign(channels * 3, 0.0);
  m_opened = true;
  return Outcome::Ok();
}

void LiveCapture::Start() {
  if (!m_opened || m_thread.joinable()) return;
  m_thread = std::thread([this] {
    while (Running()) Pump(50);
  });
}

void LiveCapture::Stop() {
  m_stopAsked = true;
}

void LiveCapture::EndWith(CaptureEnd end, const std::string& error) {
  CaptureEnd running = CaptureEnd::Running;
  if (!m_end.compare_exchange_strong(running, end)) return;
  if (!error.empty()) {
    std::lock_guard lock(m_shared->m_mutex);
    m_endError = error;
  }
}

void LiveCapture::Pump(int waitMs) {
  if (!m_opened || !Running()) return;
  if (m_stopAsked) {
    EndWith(CaptureEnd::Stopped, {});
    return;
  }
  const auto channels = static_cast<size_t>(m_format.m_channels);
  CaptureRead read;
  const Outcome got = m_stream.Read(m_readBlock, waitMs, read);
  if (!got) {
    EndWith(CaptureEnd::DeviceFailed, got.Message());
    return;
  }
  Shared& shared = *m_shared;
  if (read.m_overrun) {
    std::lock_guard lock(shared.m_mutex);
    shared.m_gaps.push_back(
        {static_cast<double>(shared.m_masterFrames) / m_format.m_rate,
         read.m_lostFrames >= 0 ? static_cast<double>(read.m_lostFrames) / m_format.m_rate : -1,
         true});
  }
  const Clock::time_point now = Clock::now();
  if (read.m_frames == 0) {
    if (m_lastFrames == Clock::time_point{}) m_lastFrames = now;
    if (std::chrono::duration<double>(now - m_lastFrames).count() >= kDeviceStallSeconds) {
      EndWith(CaptureEnd::DeviceFailed,
              "The input device '" + m_stream.DeviceName() + "' sent nothing for " +
                  std::to_string(static_cast<int>(kDeviceStallSeconds)) + " s.");
    }
    return;
  }
  m_lastFrames = now;
  size_t frames = read.m_frames;
  bool limit = false;
  if (m_options.m_maxSeconds > 0) {
    const auto most = static_cast<int64_t>(std::llround(m_options.m_maxSeconds * m_format.m_rate));
    const int64_t left = most - m_master.Frames();
    if (static_cast<int64_t>(frames) >= left) {
      frames = static_cast<size_t>(std::max<int64_t>(0, left));
      limit = true;
    }
  }
  const int64_t before = m_master.Frames();
  const Outcome wrote = m_master.Write({m_readBlock.data(), frames * channels});
  // Only what is in the master is read, so that the reading and the
  // archive never disagree.
  frames = static_cast<size_t>(m_master.Frames() - before);
  const std::span<const int16_t> kept(m_readBlock.data(), frames * channels);
  {
    std::lock_guard lock(shared.m_mutex);
    shared.m_meter.Add(kept, m_format.m_channels);
    const auto ringFrames = static_cast<int64_t>(shared.m_ring.size() / channels);
    // Once behind, the reading skips until it has caught up to half its
    // buffer, so that a skip is one stretch and not many small ones.
    const int64_t room = shared.m_skipping ? ringFrames / 2 : ringFrames;
    if (shared.m_held + static_cast<int64_t>(frames) > room) {
      // The reading is a buffer behind: these frames reach the master only.
      if (!shared.m_skipping) {
        shared.m_skipping = true;
        shared.m_skipFrom = shared.m_masterFrames;
        shared.m_jumps.push_back({shared.m_handed, 0});
      }
      shared.m_masterFrames += static_cast<int64_t>(frames);
      shared.m_jumps.back().m_master = shared.m_masterFrames;
    } else {
      if (shared.m_skipping) EndSkip(shared);
      for (size_t k = 0; k < frames; ++k) {
        const size_t at =
            static_cast<size_t>((shared.m_first + shared.m_held + static_cast<int64_t>(k)) %
                                ringFrames) *
            channels;
        std::copy_n(kept.begin() + static_cast<std::ptrdiff_t>(k * channels), channels,
                    shared.m_ring.begin() + static_cast<std::ptrdiff_t>(at));
      }
      shared.m_held += static_cast<int64_t>(frames);
      shared.m_handed += static_cast<int64_t>(frames);
      shared.m_masterFrames += static_cast<int64_t>(frames);
    }
  }
  if (!wrote) {
    EndWith(CaptureEnd::MasterFailed, wrote.Message());
  } else if (limit) {
    EndWith(CaptureEnd::Limit, {});
  }
}

CaptureNews LiveCapture::Step() {
  CaptureNews news;
  if (!m_opened) return news;
  Shared& shared = *m_shared;
  const auto channels = static_cast<size_t>(m_format.m_channels);
  const size_t most = m_takeBlock.size() / channels;
  size_t frames = 0;
  bool drained = false;
  {
    std::lock_guard lock(shared.m_mutex);
    news.m_gaps = std::move(shared.m_gaps);
    shared.m_gaps.clear();
    const int64_t taken = shared.m_handed - shared.m_held;
    // Up to the next jump only; the jump is taken when the reading reaches it.
    while (!shared.m_jumps.empty() && shared.m_jumps.front().m_at == taken) {
      m_splices.push_back({m_read, shared.m_jumps.front().m_master});
      shared.m_jumps.erase(shared.m_jumps.begin());
    }
    int64_t available = shared.m_held;
    if (!shared.m_jumps.empty())
      available = std::min(available, shared.m_jumps.front().m_at - taken);
    frames = static_cast<size_t>(std::min<int64_t>(available, static_cast<int64_t>(most)));
    const auto ringFrames = static_cast<int64_t>(shared.m_ring.size() / channels);
    for (size_t k = 0; k < frames;) {
      const auto at = static_cast<size_t>(shared.m_first % ringFrames);
      const size_t run = std::min(frames - k, static_cast<size_t>(ringFrames) - at);
      std::copy_n(shared.m_ring.begin() + static_cast<std::ptrdiff_t>(at * channels),
                  run * channels, m_takeBlock.begin() + static_cast<std::ptrdiff_t>(k * channels));
      shared.m_first = (shared.m_first + static_cast<int64_t>(run)) % ringFrames;
      k += run;
    }
    shared.m_held -= static_cast<int64_t>(frames);
    drained = shared.m_held == 0 && shared.m_jumps.empty();
  }
  m_gaps.insert(m_gaps.end(), news.m_gaps.begin(), news.m_gaps.end());
  if (frames > 0) Decode({m_takeBlock.data(), frames * channels});
  if (m_chosenNow) {
    news.m_channelChosen = m_channel;
    m_chosenNow = false;
  }
  Collect(news);

  // A file was found, and the tape has been silent since for long enough.
  if (m_options.m_silenceSeconds > 0 && !m_files.empty() && drained && Running()) {
    int64_t silent = 0;
    {
      std::lock_guard lock(shared.m_mutex);
      silent = shared.m_meter.Frames() - shared.m_meter.SoundUntil();
    }
    if (static_cast<double>(silent) >= m_options.m_silenceSeconds * m_format.m_rate) {
      EndWith(CaptureEnd::Silence, {});
    }
  }
  return news;
}

void LiveCapture::Decode(std::span<const int16_t> frames) {
  if (m_channel == -2) ChooseChannel(frames);
  if (m_channel == -2) {
    for (int c = 0; c < m_format.m_channels; ++c) {
      PushChannel(frames, c, *m_recoverers[static_cast<size_t>(c)]);
    }
  } else {
    PushChannel(frames, m_channel, *m_recoverers.front());
  }
  m_read += static_cast<int64_t>(frames.size() / static_cast<size_t>(m_format.m_channels));
}

void LiveCapture::ChooseChannel(std::span<const int16_t> frames) {
  const auto channels = static_cast<size_t>(m_format.m_channels);
  const double high = PoleOf(kTapeBandLowHz, m_format.m_rate);
  const double low = PoleOf(kTapeBandHighHz, m_format.m_rate);
  for (size_t at = 0; at + channels <= frames.size(); at += channels) {
    for (size_t c = 0; c < channels; ++c) {
      double* state = &m_bandState[c * 3];  // last input, high-passed, band-passed
      const double x = frames[at + c] * kSampleScale;
      state[1] = high * (state[1] + x - state[0]);
      state[0] = x;
      state[2] = low * state[2] + (1 - low) * state[1];
      m_bandEnergy[c] += state[2] * state[2];
    }
    if (++m_chooseFrames < static_cast<int64_t>(kChooseSeconds * m_format.m_rate)) continue;
    const auto best = std::max_element(m_bandEnergy.begin(), m_bandEnergy.end());
    const double rms = std::sqrt(*best / static_cast<double>(m_chooseFrames));
    if (rms >= kChooseLevel) {
      m_channel = static_cast<int>(best - m_bandEnergy.begin());
      m_chosenNow = true;
      // The chosen channel's reading has seen every frame; the others go.
      std::unique_ptr<TapeRecoverer> kept = std::move(m_recoverers[static_cast<size_t>(m_channel)]);
      m_recoverers.clear();
      m_recoverers.push_back(std::move(kept));
      return;
    }
    std::fill(m_bandEnergy.begin(), m_bandEnergy.end(), 0.0);
    m_chooseFrames = 0;
  }
}

void LiveCapture::PushChannel(std::span<const int16_t> frames, int channel,
                              TapeRecoverer& recoverer) {
  const auto channels = static_cast<size_t>(m_format.m_channels);
  const size_t count = frames.size() / channels;
  for (size_t k = 0; k < count; ++k) {
    const int16_t* frame = frames.data() + k * channels;
    if (channel == kMixedChannel) {
      double sum = 0;
      for (size_t c = 0; c < channels; ++c) sum += frame[c];
      m_samples[k] = static_cast<float>(sum * kSampleScale / static_cast<double>(channels));
    } else {
      m_samples[k] = static_cast<float>(frame[channel] * kSampleScale);
    }
  }
  recoverer.Push({m_samples.data(), count});
}

double LiveCapture::MasterSeconds(double readingSeconds) const {
  const double sample = readingSeconds * m_format.m_rate;
  double master = sample;
  for (const Splice& splice : m_splices) {
    if (static_cast<double>(splice.m_reading) > sample) break;
    master =
        static_cast<double>(splice.m_master) + (sample - static_cast<double>(splice.m_reading));
  }
  return master / m_format.m_rate;
}

RecoveredFile LiveCapture::InMaster(const RecoveredFile& file) const {
  RecoveredFile moved = file;
  moved.m_seconds = MasterSeconds(file.m_seconds);
  for (RecoveredRecord& record : moved.m_records) {
    if (record.m_seconds >= 0) record.m_seconds = MasterSeconds(record.m_seconds);
  }
  return moved;
}

bool LiveCapture::Touched(const RecoveredFile& file) const {
  double end = file.m_seconds + static_cast<double>(file.m_records.size()) * kRecordSeconds;
  for (const RecoveredRecord& record : file.m_records) {
    if (record.m_seconds >= 0) end = std::max(end, record.m_seconds + kRecordSeconds);
  }
  const double from = file.m_seconds - kHeadSeconds - kTouchMarginSeconds;
  const double to = end + kTouchMarginSeconds;
  for (const CaptureGap& gap : m_gaps) {
    const double gapEnd = gap.m_seconds + std::max(0.0, gap.m_length);
    if (gapEnd >= from && gap.m_seconds <= to) return true;
  }
  return false;
}

std::vector<int> LiveCapture::TouchedRecords(const RecoveredFile& file) const {
  std::vector<int> touched;
  for (size_t r = 0; r < file.m_records.size(); ++r) {
    const double at = file.m_records[r].m_seconds;
    if (at < 0) continue;
    const double from = at - static_cast<double>(kGapBytes) * kBitsPerByte / kCellsPerSecond;
    const double to = at + kRecordSeconds;
    for (const CaptureGap& gap : m_gaps) {
      if (gap.m_seconds + std::max(0.0, gap.m_length) >= from && gap.m_seconds <= to) {
        touched.push_back(static_cast<int>(r));
        break;
      }
    }
  }
  return touched;
}

void LiveCapture::Collect(CaptureNews& news) {
  if (m_channel == -2) return;  // nothing can have been found before the choice
  const TapeRecoverer& recoverer = *m_recoverers.front();
  const std::vector<RecoveredFile>& ended = recoverer.Tape().m_files;
  const auto tellRecords = [&](int index) {
    const RecoveredFile& file = m_files[static_cast<size_t>(index)];
    for (; m_reported < file.m_records.size(); ++m_reported) {
      news.m_records.push_back({index, static_cast<int>(m_reported), file.m_records[m_reported]});
    }
  };
  while (m_endedLive < ended.size()) {
    const int index = static_cast<int>(m_endedLive);
    if (m_files.size() <= m_endedLive) {
      m_files.push_back({});
      news.m_filesBegun.push_back(index);
      m_reported = 0;
    }
    m_files[m_endedLive] = InMaster(ended[m_endedLive]);
    tellRecords(index);
    const bool trusted = !Touched(m_files[m_endedLive]);
    m_trusted.push_back(trusted);
    news.m_filesEnded.push_back(
        {index, trusted, trusted ? std::vector<int>() : TouchedRecords(m_files[m_endedLive])});
    ++m_endedLive;
    m_reported = 0;
  }
  const RecoveredFile* now = recoverer.FileInProgress();
  const bool begun = now != nullptr && (now->m_announced > 0 || !now->m_records.empty());
  if (begun) {
    if (m_files.size() == m_endedLive) {
      m_files.push_back({});
      news.m_filesBegun.push_back(static_cast<int>(m_endedLive));
      m_reported = 0;
    }
    m_files.back() = InMaster(*now);
    tellRecords(static_cast<int>(m_endedLive));
  } else if (m_files.size() > m_endedLive) {
    // What began was no file after all.
    m_files.pop_back();
    news.m_filesDropped.push_back(static_cast<int>(m_endedLive));
    m_reported = 0;
  }
}

LevelReading LiveCapture::Level() const {
  if (!m_shared) return {};
  std::lock_guard lock(m_shared->m_mutex);
  return m_shared->m_meter.Reading();
}

double LiveCapture::Seconds() const {
  if (!m_shared) return 0;
  std::lock_guard lock(m_shared->m_mutex);
  return static_cast<double>(m_shared->m_masterFrames) / m_format.m_rate;
}

RecoveredTape LiveCapture::Tape() const {
  RecoveredTape tape;
  if (!m_recoverers.empty()) {
    const RecoveredTape& reading = m_recoverers.front()->Tape();
    tape.m_map = reading.m_map;
    tape.m_mapStepSeconds = reading.m_mapStepSeconds;
  }
  if (m_channel != -2) tape.m_files = m_files;
  tape.m_sampleRate = m_format.m_rate;
  tape.m_seconds = Seconds();
  return tape;
}

void LiveCapture::EndSkip(Shared& shared) const {
  const double rate = m_format.m_rate;
  shared.m_gaps.push_back({static_cast<double>(shared.m_skipFrom) / rate,
                           static_cast<double>(shared.m_masterFrames - shared.m_skipFrom) / rate,
                           false});
  shared.m_skipping = false;
}

void LiveCapture::Halt() {
  Stop();
  if (m_thread.joinable()) m_thread.join();
  EndWith(CaptureEnd::Stopped, {});
  if (!m_shared) return;
  std::lock_guard lock(m_shared->m_mutex);
  if (m_shared->m_skipping) EndSkip(*m_shared);
}

bool LiveCapture::Drained() const {
  if (!m_shared) return true;
  std::lock_guard lock(m_shared->m_mutex);
  return m_shared->m_held == 0 && m_shared->m_jumps.empty();
}

CaptureResult LiveCapture::Finish(const RecoverProgress& progress) {
  CaptureResult result;
  if (!m_opened) {
    result.m_master = Outcome::Fail("The capture was never opened.");
    return result;
  }
  Halt();
  // What the pump handed on is read to its end.
  while (!Drained()) Step();
  for (auto& recoverer : m_recoverers) recoverer->Finish();
  CaptureNews last;
  Collect(last);

  result.m_end = m_end.load();
  {
    std::lock_guard lock(m_shared->m_mutex);
    result.m_error = m_endError;
  }
  result.m_master = m_master.Close();
  result.m_seconds = static_cast<double>(m_master.Frames()) / m_format.m_rate;
  result.m_channel = m_channel == -2 ? 0 : m_channel;
  result.m_gaps = m_gaps;
  for (size_t i = 0; i < m_files.size(); ++i) {
    result.m_files.push_back({m_files[i], static_cast<int>(i), false});
  }
  RereadFromMaster(result, progress);
  result.m_tape = Tape();
  result.m_tape.m_files.clear();
  for (const CapturedFile& file : result.m_files) result.m_tape.m_files.push_back(file.m_file);
  result.m_tape.m_seconds = result.m_seconds;
  return result;
}

void LiveCapture::RereadFromMaster(CaptureResult& result, const RecoverProgress& progress) {
  bool needed = false;
  for (const CaptureGap& gap : m_gaps) needed = needed || !gap.m_inMaster;
  for (const CapturedFile& file : result.m_files) needed = needed || Touched(file.m_file);
  if (!needed || !result.m_master || m_master.Frames() == 0) return;

  AudioFile audio;
  std::unique_ptr<ChannelSource> source;
  RecoveredTape again;
  Outcome read = audio.Open(m_master.Path());
  if (read) read = audio.OpenChannel(result.m_channel, source);
  if (read) read = RecoverTape(*source, again, progress);
  if (!read) {
    result.m_master = Outcome::Fail("The master could not be read again: " + read.Message());
    return;
  }
  std::vector<bool> used(again.m_files.size(), false);
  const auto nearest = [&](double seconds) {
    int best = -1;
    for (size_t j = 0; j < again.m_files.size(); ++j) {
      const double off = std::fabs(again.m_files[j].m_seconds - seconds);
      if (off < kSameFileSeconds &&
          (best < 0 ||
           off < std::fabs(again.m_files[static_cast<size_t>(best)].m_seconds - seconds))) {
        best = static_cast<int>(j);
      }
    }
    return best;
  };
  for (CapturedFile& file : result.m_files) {
    const int match = nearest(file.m_file.m_seconds);
    if (match >= 0) used[static_cast<size_t>(match)] = true;
    if (match >= 0 && Touched(file.m_file)) {
      file.m_file = again.m_files[static_cast<size_t>(match)];
      file.m_reread = true;
    }
  }
  // Files the live reading missed altogether (it skipped their start).
  for (size_t j = 0; j < again.m_files.size(); ++j) {
    if (!used[j]) result.m_files.push_back({again.m_files[j], -1, true});
  }
  std::stable_sort(result.m_files.begin(), result.m_files.end(),
                   [](const CapturedFile& a, const CapturedFile& b) {
                     return a.m_file.m_seconds < b.m_file.m_seconds;
                   });
}

}  // namespace tavlin
