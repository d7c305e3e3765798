// Cells to samples, a row of the wave table at a time.
#include "synth/WaveRenderer.h"

#include <algorithm>
#include <cstring>

namespace tavlin {

WaveRenderer::WaveRenderer(const WaveTable& table, TapeCellSource& cells) : m_cells(cells) {
  m_rows[0].fill(static_cast<uint8_t>(kCentreLevel));
  for (int row = 1; row <= 4; ++row) {
    for (int i = 0; i < kCellSamples; ++i) {
      m_rows[row][i] = static_cast<uint8_t>(table[row - 1][i]);
    }
  }
}

size_t WaveRenderer::Render(std::span<uint8_t> out) {
  size_t n = 0;
  while (n < out.size()) {
    if (m_offset < kCellSamples) {  // the rest of a cell begun in the last piece
      const size_t take = std::min(static_cast<size_t>(kCellSamples - m_offset), out.size() - n);
      std::memcpy(out.data() + n, m_rows[m_row].data() + m_offset, take);
      n += take;
      m_offset += static_cast<int>(take);
      continue;
    }
    if (m_next == m_have) {
      m_have = m_cells.Read(m_buffer);
      m_next = 0;
      if (m_have == 0) break;
    }
    // Whole cells while they fit, then the start of one that does not.
    const size_t whole = std::min((out.size() - n) / kCellSamples, m_have - m_next);
    for (size_t i = 0; i < whole; ++i, n += kCellSamples) {
      const TapeCell cell = m_buffer[m_next++];
      std::memcpy(out.data() + n, m_rows[WaveRowOf(cell, m_level)].data(), kCellSamples);
      m_level = LevelAfter(cell, m_level);
    }
    if (whole == 0) {
      const TapeCell cell = m_buffer[m_next++];
      m_row = WaveRowOf(cell, m_level);
      m_level = LevelAfter(cell, m_level);
      m_offset = 0;
    }
  }
  return n;
}

}  // namespace tavlin
