// Cells turned into pulses.
#include "tape/TapePulses.h"

namespace tavlin {

bool TapePulseStream::Fill() {
  if (m_next == m_have) {
    m_have = m_cells.Read(m_buffer);
    m_next = 0;
  }
  return m_next < m_have;
}

size_t TapePulseStream::Read(std::span<TapePulse> out) {
  size_t n = 0;
  while (n < out.size()) {
    if (m_secondHalf) {
      out[n++] = TapePulse{-m_level, 1};
      m_secondHalf = false;
      continue;
    }
    if (!Fill()) break;
    const TapeCell cell = m_buffer[m_next];
    if (cell == TapeCell::Silence) {
      int64_t cells = 0;
      while (Fill() && m_buffer[m_next] == TapeCell::Silence) {
        ++m_next;
        ++cells;
      }
      out[n++] = TapePulse{0, cells * kHalfCellsPerCell};
      continue;
    }
    ++m_next;
    if (cell == TapeCell::Zero) {
      out[n++] = TapePulse{m_level, kHalfCellsPerCell};
    } else {
      out[n++] = TapePulse{m_level, 1};
      m_secondHalf = true;
    }
    m_level = LevelAfter(cell, m_level);
  }
  return n;
}

}  // namespace tavlin
