#include "recover/Leader.h"

#include <algorithm>
#include <cmath>

namespace tavlin {

namespace {

constexpr double kHysteresis = 0.3;  // of the block's 98th percentile level
constexpr double kBlockPercentile = 0.98;
constexpr double kIntervalTolerance = 0.3;  // of the run's running mean interval
// An offset that changes slowly against the cell (hum the front end left,
// drift) moves rising and falling crossings opposite ways, so a leader's
// intervals turn long and short in turn while two in a row, from a crossing
// to the next alike, keep the period. An interval may be this far off the
// mean when it and the one before sum to two means within kIntervalTolerance
// of one; data cannot do that (two half-cell intervals of a one sum to one).
constexpr double kOffsetIntervalTolerance = 0.45;
constexpr double kRunMeanWeight = 0.05;  // weight of a new interval in that mean
constexpr double kLeaderCellTolerance = 0.22;
constexpr int kFitSkipEdges = 2;  // the first edges of a run may still be settling
constexpr int kFitEdges = 64;
constexpr int kFitLeastEdges = 24;

// The integral of a sample-and-hold signal over [t0, t1), t0 <= t1.
double Between(std::span<const float> raw, double t0, double t1) {
  const double limit = static_cast<double>(raw.size());
  t0 = std::clamp(t0, 0.0, limit);
  t1 = std::clamp(t1, 0.0, limit);
  const size_t i0 = static_cast<size_t>(t0);
  const size_t i1 = static_cast<size_t>(t1);
  double sum = 0;
  for (size_t i = i0; i < i1; ++i) sum += raw[i];
  if (i0 < raw.size()) sum -= (t0 - static_cast<double>(i0)) * raw[i0];
  if (i1 < raw.size()) sum += (t1 - static_cast<double>(i1)) * raw[i1];
  return sum;
}

}  // namespace

EdgeDetector::EdgeDetector(double cell, int blockSamples)
    : m_near(cell / 4),
      m_block(static_cast<size_t>(std::max(blockSamples, 1))),
      m_magnitudes(m_block.size()) {}

void EdgeDetector::Restart(int64_t first) {
  m_fill = 0;
  m_blockStart = first;
  m_state = 0;
  m_previous = 0;
  m_lastCrossing = static_cast<double>(first);
  m_started = false;
}

void EdgeDetector::Push(std::span<const float> samples, std::vector<double>& edges) {
  while (!samples.empty()) {
    const size_t take = std::min(samples.size(), m_block.size() - m_fill);
    std::copy_n(samples.begin(), take, m_block.begin() + static_cast<std::ptrdiff_t>(m_fill));
    m_fill += take;
    samples = samples.subspan(take);
    if (m_fill == m_block.size()) JudgeBlock(edges);
  }
}

void EdgeDetector::Finish(std::vector<double>& edges) {
  if (m_fill > 0) JudgeBlock(edges);
}

void EdgeDetector::JudgeBlock(std::vector<double>& edges) {
  const size_t n = m_fill;
  for (size_t i = 0; i < n; ++i) m_magnitudes[i] = std::fabs(m_block[i]);
  const size_t rank = static_cast<size_t>(kBlockPercentile * static_cast<double>(n - 1));
  std::nth_element(m_magnitudes.begin(), m_magnitudes.begin() + static_cast<std::ptrdiff_t>(rank),
                   m_magnitudes.begin() + static_cast<std::ptrdiff_t>(n));
  const float h = static_cast<float>(kHysteresis * m_magnitudes[rank]);

  size_t i = 0;
  if (!m_started) {
    m_previous = m_block[0];
    m_started = true;
    i = 1;
  }
  float previous = m_previous;
  for (; i < n; ++i) {
    const float v = m_block[i];
    const double time = static_cast<double>(m_blockStart) + static_cast<double>(i);
    if ((v >= 0) != (previous >= 0)) {
      m_lastCrossing = v != previous ? time - 1 + previous / (previous - v) : time;
    }
    if (v > h && m_state <= 0) {
      if (m_state < 0) {
        const bool atCrossing = time - m_lastCrossing < m_near || v == previous;
        edges.push_back(atCrossing ? m_lastCrossing : time - (v - h) / (v - previous));
      }
      m_state = 1;
    } else if (v < -h && m_state >= 0) {
      if (m_state > 0) {
        const bool atCrossing = time - m_lastCrossing < m_near || v == previous;
        edges.push_back(atCrossing ? m_lastCrossing : time - (-h - v) / (previous - v));
      }
      m_state = -1;
    }
    previous = v;
  }
  m_previous = previous;
  m_blockStart += static_cast<int64_t>(n);
  m_fill = 0;
}

LeaderRunFinder::LeaderRunFinder(double cell) : m_cell(cell), m_history(kHistory) {}

void LeaderRunFinder::Restart() {
  m_intervals = 0;
  m_edges = 0;
  m_mean = 0;
}

void LeaderRunFinder::Begin(double edge) {
  m_intervals = 0;
  m_edges = 1;
  m_mean = 0;
  m_first = edge;
  m_last = edge;
  m_history[0] = edge;
}

double LeaderRunFinder::EdgeBefore(int back) const {
  if (m_edges == 0) return m_last;
  back = std::min({back, kHistory - 1, static_cast<int>(m_edges - 1)});
  return m_history[static_cast<size_t>((m_edges - 1 - back) % kHistory)];
}

std::optional<LeaderRun> LeaderRunFinder::Close() {
  if (m_intervals < kLeaderMinIntervals) return std::nullopt;
  const double mean = (m_last - m_first) / m_intervals;
  if (std::fabs(mean - m_cell) > kLeaderCellTolerance * m_cell) return std::nullopt;
  return LeaderRun{m_first, m_last, EdgeBefore(kLeaderTailEdges), m_intervals};
}

std::optional<LeaderRun> LeaderRunFinder::Push(double edge) {
  if (m_edges == 0) {
    Begin(edge);
    return std::nullopt;
  }
  const double interval = edge - m_last;
  const double reference = m_intervals == 0 ? m_cell : m_mean;
  const double off = std::fabs(interval - reference);
  const bool close = off <= kIntervalTolerance * reference;
  const bool loose = !close && off <= kOffsetIntervalTolerance * reference;
  // A run's first interval is taken loosely on trust (the mean stays the
  // nominal cell), the next must pair with it.
  const double pair = m_intervals == 0 ? 2 * reference : edge - EdgeBefore(1);
  const bool paired = std::fabs(pair - 2 * reference) <= kIntervalTolerance * reference;
  if (close || (loose && paired)) {
    // Two intervals in a row measure the cell through any offset.
    const double measured = m_intervals == 0 && close ? interval : pair / 2;
    m_mean = m_intervals == 0 ? measured : m_mean + kRunMeanWeight * (measured - m_mean);
    ++m_intervals;
    m_history[static_cast<size_t>(m_edges % kHistory)] = edge;
    ++m_edges;
    m_last = edge;
    return std::nullopt;
  }
  // The run ends at its last edge. A short run that broke gives way to one
  // starting at its last edge, which the new interval is tried against; a
  // leader, or an interval that fits nothing, to one starting at the new edge.
  const std::optional<LeaderRun> run = Close();
  const double last = m_last;
  const bool retry = !run && m_intervals > 0;
  Begin(retry ? last : edge);
  if (retry && std::fabs(edge - last - m_cell) <= kIntervalTolerance * m_cell) {
    m_mean = edge - last;
    m_intervals = 1;
    m_history[1] = edge;
    m_edges = 2;
    m_last = edge;
  } else if (retry) {
    Begin(edge);
  }
  return run;
}

std::optional<LeaderRun> LeaderRunFinder::Finish() {
  return Close();
}

std::optional<CellGrid> FitLeaderGrid(std::span<const float> signal, std::span<const float> raw,
                                      double cell, int blockSamples, std::vector<double>& edges) {
  edges.clear();
  EdgeDetector detector(cell, blockSamples);
  detector.Restart(0);
  detector.Push(signal, edges);
  detector.Finish(edges);

  LeaderRunFinder finder(cell);
  std::optional<LeaderRun> run;
  for (size_t k = 0; k < edges.size() && !run; ++k) run = finder.Push(edges[k]);
  if (!run) run = finder.Finish();
  if (!run) return std::nullopt;
  const auto at = [&edges](double time) {
    return static_cast<size_t>(std::lower_bound(edges.begin(), edges.end(), time) - edges.begin());
  };
  const size_t firstEdge = at(run->m_first);
  const size_t lastEdge = at(run->m_last);

  const size_t from = firstEdge + kFitSkipEdges;
  if (from > lastEdge) return std::nullopt;
  const int count = static_cast<int>(std::min<size_t>(lastEdge - from, kFitEdges));
  if (count < kFitLeastEdges) return std::nullopt;

  // Least squares: edge k at start + k x period.
  const double meanIndex = (count - 1) / 2.0;
  double meanTime = 0;
  for (int k = 0; k < count; ++k) meanTime += edges[from + k];
  meanTime /= count;
  double sxx = 0, sxy = 0;
  for (int k = 0; k < count; ++k) {
    sxx += (k - meanIndex) * (k - meanIndex);
    sxy += (k - meanIndex) * (edges[from + k] - meanTime);
  }
  CellGrid grid;
  grid.m_period = sxy / sxx;
  grid.m_start = meanTime - grid.m_period * meanIndex;

  // A zero cell keeps its polarity for the whole cell, a one turns over in its
  // middle: a grid on which the leader reads as ones sits half a cell off.
  int ones = 0;
  for (int k = 0; k < count; ++k) {
    const double t = grid.m_start + k * grid.m_period;
    const double first = Between(raw, t, t + grid.m_period / 2);
    const double second = Between(raw, t + grid.m_period / 2, t + grid.m_period);
    ones += first * second < 0;
  }
  if (ones > count / 2.0) grid.m_start += grid.m_period / 2;
  return grid;
}

}  // namespace tavlin
