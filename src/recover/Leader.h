#pragma once
// Finding a leader: the computer writes hundreds of zero bits before every
// file, one change of polarity per cell, so a leader is a long run of edges a
// cell apart. Edges are the crossings of the low-passed signal with
// hysteresis; a run of them gives the cell grid the timing loop starts from.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavlin {

// The least number of edge intervals a leader must show.
inline constexpr int kLeaderMinIntervals = 40;
// A run reports the edge this many before its last: near the end of a leader,
// where the data that follows can be seen too.
inline constexpr int kLeaderTailEdges = 200;

// Edges (changes of polarity) in a stream, with hysteresis at 0.3 of the
// level that 98 % of the samples of each 16-cell block stay below. An edge is
// placed at the zero crossing when that lies within a quarter cell before the
// threshold was passed, else where the threshold was passed.
class EdgeDetector {
 public:
  EdgeDetector(double cell, int blockSamples);

  // Forgets everything; the next sample pushed is sample `first`.
  void Restart(int64_t first);

  // Takes samples and appends the edges found (sample times) to `edges`;
  // a block is judged once it is complete, so edges come up to a block late.
  void Push(std::span<const float> samples, std::vector<double>& edges);
  // Judges the last, incomplete block.
  void Finish(std::vector<double>& edges);

 private:
  void JudgeBlock(std::vector<double>& edges);

  double m_near;
  std::vector<float> m_block;
  std::vector<float> m_magnitudes;
  size_t m_fill = 0;
  int64_t m_blockStart = 0;
  int m_state = 0;  // -1 below, +1 above the hysteresis band, 0 not yet
  float m_previous = 0;
  double m_lastCrossing = 0;
  bool m_started = false;
};

// A run of edge intervals that looks like a leader.
struct LeaderRun {
  double m_first = 0;  // time of its first edge
  double m_last = 0;   // time of its last edge
  double m_tail = 0;   // time of the edge kLeaderTailEdges before the last, or the first
  int m_intervals = 0;
};

// Runs of consecutive edge intervals each within 30 % of the run's running
// mean (or within 45 % when it and the one before sum to two means within 30 %
// of one: an offset moves rising and falling crossings opposite ways), at
// least kLeaderMinIntervals of them, with a mean cell within 22 % of the
// nominal one. Fed edge by edge; a run is reported when it ends.
class LeaderRunFinder {
 public:
  explicit LeaderRunFinder(double cell);

  void Restart();
  std::optional<LeaderRun> Push(double edge);
  // The run in progress, if it already counts as a leader.
  std::optional<LeaderRun> Finish();

 private:
  static constexpr int kHistory = 256;
  static_assert(kHistory > kLeaderTailEdges);
  // The time of the edge `back` edges before the newest of the run in
  // progress (its first edge if the run is shorter).
  double EdgeBefore(int back) const;

  std::optional<LeaderRun> Close();
  void Begin(double edge);

  double m_cell;
  std::vector<double> m_history;  // ring of the run's latest edges
  int m_intervals = 0;            // intervals in the run so far
  int64_t m_edges = 0;            // edges in the run so far
  double m_first = 0;
  double m_last = 0;
  double m_mean = 0;  // running mean interval; 0 before the first
};

// The cell grid on a leader: a line fitted to up to 64 edges of the first
// leader run in `signal` (already low-passed), after skipping its first two
// edges. `raw` is the signal before the low-pass; if most cells of the fit read
// as ones there, the grid is half a cell off and is moved. Times are indexes
// into the spans.
struct CellGrid {
  double m_start = 0;   // time of a cell boundary
  double m_period = 0;  // samples per cell
};
std::optional<CellGrid> FitLeaderGrid(std::span<const float> signal, std::span<const float> raw,
                                      double cell, int blockSamples, std::vector<double>& edges);

}  // namespace tavlin
