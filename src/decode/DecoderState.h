#pragma once
// The decoder's working state, shared by the sample walk, bit recognition, the
// tape layer and the bit recognition window. One instance lives in the Session.

#include <array>
#include <cstdint>

#include "decode/WaveTables.h"

namespace tavlin {

struct DecoderState {
  std::array<int16_t, kTemplateEntries> m_sampleWindow{};  // W[1..CellPos]: the current cell
  int16_t m_cellPos = 0;           // where the cell's next sample goes
  int32_t m_currentSample = 0;     // latest sample after the DcOffset shift
  int32_t m_lastCellLevel = 0;     // next-to-last sample of the last recognised cell
  bool m_signalFound = false;      // the tape signal has been found
  int16_t m_hitCount = 0;          // signal search: hits without a long gap
  int64_t m_lastHitOffset = 0;     // signal search: file offset after the last hit
  int8_t m_markAttempt = 0;        // failed data-mark searches; picks the recognition variant
  int8_t m_nominalCellEnd = 0;     // 33 from each file search on
  bool m_midCrossing = false;      // DC Offset method: a crossing in mid-cell was seen
  int16_t m_previousSample = 0;    // DC Offset method: the sample before the current one
};

}  // namespace tavlin
