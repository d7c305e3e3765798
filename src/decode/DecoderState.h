#pragma once
// The decoder's working state, shared by the sample walk, bit recognition and
// the repair workbench. One instance lives in the Session.
//
// The part that every file search starts afresh is a struct of its own whose
// defaults are the values the search sets, so a search resets it by assigning
// a fresh value and a new field cannot keep a stale one.

#include <array>
#include <cstdint>

#include "decode/WaveTables.h"

namespace tavlin {

using SampleWindow = std::array<int16_t, kTemplateEntries>;  // W[1..64]

// The position after a cell's 32nd sample.
inline constexpr int kNominalCellEnd = kCellSamples + 1;

// Reset at every file search.
struct DecoderSearchState {
  int16_t m_cellPos = 1;                   // where the cell's next sample goes
  int32_t m_currentSample = kCentreLevel;  // latest sample after the DcOffset shift
  bool m_signalFound = false;              // the tape signal has been found
  int16_t m_hitCount = 0;                  // signal search: hits without a long gap
  int64_t m_lastHitOffset = 0;             // signal search: file offset after the last hit
  int8_t m_markAttempt = 0;  // failed data-mark searches; picks the recognition variant
  int8_t m_nominalCellEnd = kNominalCellEnd;
};

// Kept across file searches and runs.
struct DecoderState : DecoderSearchState {
  SampleWindow m_sampleWindow{};  // W[1..CellPos]: the current cell
  int32_t m_lastCellLevel = 0;    // next-to-last sample of the last recognised cell
  bool m_midCrossing = false;     // DC Offset method: a crossing in mid-cell was seen
  int16_t m_previousSample = 0;   // DC Offset method: the sample before the current one

  void StartFileSearch() { static_cast<DecoderSearchState&>(*this) = DecoderSearchState{}; }
};

}  // namespace tavlin
