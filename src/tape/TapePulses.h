#pragma once
// A tape as pulses: the half-waves between two changes of level, for the
// renderers that place edges rather than draw cells (pulse and run-length
// tape files, recordings at other rates). A zero is one pulse over the whole
// cell, a one two pulses of half a cell each, and a stretch of silence one
// pulse on the centre line. Durations are in half-cells, the tape's finest
// step; TapeTick places them on any clock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "tape/TapeModel.h"

namespace tavlin {

inline constexpr int kHalfCellsPerCell = 2;

struct TapePulse {
  int m_level = 0;  // +1 above the centre line, -1 below, 0 silence
  int64_t m_halfCells = 0;
  bool operator==(const TapePulse&) const = default;
};

// The pulses of a stream of cells, a chunk at a time. Levels follow
// LevelAfter: pulses of signal alternate, and the level goes on after silence
// where it left off.
class TapePulseStream {
 public:
  explicit TapePulseStream(TapeCellSource& cells) : m_cells(cells) {}
  // Fills `out` with the next pulses; fewer than out.size() only at the end.
  size_t Read(std::span<TapePulse> out);

 private:
  bool Fill();  // false at the end of the cells

  TapeCellSource& m_cells;
  std::array<TapeCell, 1024> m_buffer{};
  size_t m_have = 0;
  size_t m_next = 0;
  int m_level = kTapeFirstLevel;  // the level the next cell starts on
  bool m_secondHalf = false;      // the second pulse of a one is still to come
};

// The tick of a clock of `ticksPerSecond` (a sample rate, 3500000 T-states)
// nearest to the moment `halfCells` half-cells into the tape (halfCells >= 0).
// Counted from the tape's start every time, an edge is never more than half a
// tick from its true time however long the tape: at 44100 Hz a half-cell is 16
// samples exactly, at 48000 Hz edges fall on the nearest sample of 17.41.
constexpr int64_t TapeTick(int64_t halfCells, int64_t ticksPerSecond) {
  // A half-cell lasts kCellSamples / (2 x kSampleRate) seconds.
  const int64_t numerator = halfCells * ticksPerSecond * kCellSamples;
  const int64_t denominator = int64_t{kHalfCellsPerCell} * kSampleRate;
  return (2 * numerator + denominator) / (2 * denominator);
}

}  // namespace tavlin
