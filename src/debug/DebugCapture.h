#pragma once
// The store behind the Debug workbench: the records of repeated scans of one
// tape, with their state, their lock and where copy A lies in the WAV file.

#include <array>
#include <cstdint>

#include "tape/TapeState.h"

namespace tavlin {

inline constexpr int kCaptureRecords = 256;  // records 1..256

enum class RecordState : uint8_t {
  Bad = 0,      // shown as "BAD"
  Ok = 1,       // shown as "OK"
  Unknown = 3,  // shown as "Unknown": imported or edited by hand
};

struct DebugCapture {
  int16_t m_capturedCount = 0;  // records covered, from record 1; 0 means empty
  // Record r (1..256), byte i (1..64); index 0 unused in both.
  std::array<std::array<int16_t, kRecordBytes + 1>, kCaptureRecords + 1> m_recordBytes{};
  std::array<RecordState, kCaptureRecords + 1> m_recordState{};
  std::array<uint8_t, kCaptureRecords + 1> m_recordLocked{};  // 1 = locked
  // WAV offset of the first data bit of copy A; 0 = never seen.
  std::array<int64_t, kCaptureRecords + 1> m_copyAFilePos{};
};

}  // namespace tavlin
