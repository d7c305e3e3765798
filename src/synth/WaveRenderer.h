#pragma once
// Tape cells drawn as the samples of a recording the computer reads back:
// 8-bit, 44100 Hz, every cell kCellSamples samples of the wave-table row for
// its bit and the level it starts on, silence on the centre line. The caller
// pulls samples in pieces of any size (a file written piece by piece, a sound
// card's buffer); nothing is allocated while drawing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "decode/WaveTables.h"
#include "tape/TapeModel.h"

namespace tavlin {

// The row (1..4) of a wave table a cell is drawn from; 0, the centre line,
// for silence.
constexpr int WaveRowOf(TapeCell cell, int level) {
  switch (cell) {
    case TapeCell::Zero:
      return level > 0 ? 1 : 2;
    case TapeCell::One:
      return level > 0 ? 3 : 4;
    case TapeCell::Silence:
      break;
  }
  return 0;
}

class WaveRenderer {
 public:
  WaveRenderer(const WaveTable& table, TapeCellSource& cells);
  // Fills `out` with the next samples; fewer than out.size() only at the end.
  size_t Render(std::span<uint8_t> out);

 private:
  TapeCellSource& m_cells;
  std::array<std::array<uint8_t, kCellSamples>, 5> m_rows{};  // 0 the centre line, 1..4
  std::array<TapeCell, 1024> m_buffer{};
  size_t m_have = 0;
  size_t m_next = 0;
  int m_level = kTapeFirstLevel;  // the level the next cell starts on
  int m_row = 0;                  // the row of the cell being drawn
  int m_offset = kCellSamples;    // its next sample; kCellSamples: a new cell is due
};

}  // namespace tavlin
