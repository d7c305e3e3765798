#pragma once
// Following the cells of a tape file: a timing loop that measures, cell by
// cell, the integral of each half of the cell and how far the cell's edges lie
// from where it expected them, and moves its clock and its cell length after
// them, so it follows speed drift and flutter. It reads the signal through its
// running integral, at fractional times.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavlin {

// The running integral of a stream held for a bounded stretch: the integral of
// the sample-and-hold signal from the first sample to any time within reach.
// Restarted for every stretch followed, so its sums stay small.
class RunningIntegral {
 public:
  // Room for `span` samples back from the newest (a power of two is used).
  explicit RunningIntegral(size_t span = 1);

  // The next sample appended is sample `first`; the integral is 0 there.
  void Restart(int64_t first);
  void Append(const float* samples, size_t count);

  int64_t First() const { return m_first; }
  int64_t End() const { return m_end; }  // one past the newest sample
  // The integral from First() to t; t is held to [First(), End()] and must not
  // lie more than the span back. Inline: the timing loop asks seven times a cell.
  double At(double t) const {
    if (t <= static_cast<double>(m_first)) return 0.0;
    if (t >= static_cast<double>(m_end)) {
      return static_cast<double>(m_sums[static_cast<size_t>(m_end) & m_mask]) * kUnit;
    }
    // t > First() >= 0 here: truncation is the floor.
    const int64_t index = static_cast<int64_t>(t);
    const size_t i = static_cast<size_t>(index);
    const int64_t low = m_sums[i & m_mask];
    const int64_t high = m_sums[(i + 1) & m_mask];
    return (static_cast<double>(low) +
            (t - static_cast<double>(index)) * static_cast<double>(high - low)) *
           kUnit;
  }

  // The sums' unit, in samples x full scale.
  static constexpr double kUnit = 1.0 / 1099511627776.0;  // 2^-40

 private:
  std::vector<int64_t> m_sums;  // m_sums[i & m_mask]: the integral up to sample i, scaled
  size_t m_mask = 0;
  int64_t m_first = 0;
  int64_t m_end = 0;
};

// One cell as the loop measured it.
struct TrackedCell {
  double m_start = 0;  // time of its leading edge, in samples
  float m_period = 0;  // its length, in samples
  float m_first = 0;   // the integral of its first half
  float m_second = 0;  // the integral of its second half
};

// The timing loop.
class CellTracker {
 public:
  // A stretch ends after this many cells in a row without signal.
  static constexpr int kSilentCellsToEnd = 120;

  explicit CellTracker(double nominalCell);

  void Start(double start, double period);
  // Whether a much stronger signal that lasts ends the stretch: the one
  // followed was a faint tone (print-through, a leader heard through the
  // tape) and the real leader begins. The stretch then ends where it began.
  void EndOnStronger(bool end) { m_endOnStronger = end; }

  // Follows cells while the signal reaches far enough, appending each to
  // `cells`. Cells without signal are held back until signal returns; once
  // there have been too many, they are dropped and the stretch has ended
  // (Ended() true). Returns the number of cells appended. At the end of the
  // recording (`last`) a cell needs no signal beyond its own end.
  size_t Follow(const RunningIntegral& signal, std::vector<TrackedCell>& cells, bool last = false);

  bool Ended() const { return m_ended; }
  // The time the loop has reached.
  double Now() const { return m_time; }

 private:
  double m_nominal;
  double m_time = 0;
  double m_period = 0;
  double m_level = -1;  // running |first| + |second| of cells with signal; < 0 unset
  double m_edge = -1;   // running strength of edges used; < 0 unset
  int m_silent = 0;
  bool m_ended = false;
  bool m_endOnStronger = false;
  int m_followed = 0;          // cells since the start
  int m_stronger = 0;          // cells in a row far above the level
  double m_strongerFrom = 0;   // where they began
  double m_strongerLevel = 0;  // the level before them
  std::array<TrackedCell, kSilentCellsToEnd + 1> m_held{};
};

// How open the eye is over a stretch of cells: the mean of the smaller half
// against the RMS of both, 1 when both halves of every cell carry full level.
double EyeQuality(const TrackedCell* cells, size_t count);

}  // namespace tavlin
