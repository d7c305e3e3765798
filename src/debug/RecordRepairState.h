#pragma once
// What the repair workbench (the bit recognition window) works on: where each
// bit of the chosen record starts in the recording, the bit being edited, and
// the picture of the waveform around it. One instance lives in the Session,
// created once.

#include <array>
#include <cstdint>
#include <string>

#include "core/Image.h"

namespace tavlin {

inline constexpr int kRecordBits = 512;    // bits 1..512 of a 64-byte record
inline constexpr int kBitPositions = 514;  // entries 1..513 used
inline constexpr int kBitViewWidth = 376;
inline constexpr int kBitViewHeight = 256;

using BitViewImage = FixedImage<kBitViewWidth, kBitViewHeight>;

struct RecordRepairState {
  int m_record = 1;      // the captured record being repaired, 1..256
  int m_currentBit = 1;  // the bit shown and edited, 1..512
  // Entry k (1..512): the WAV offset at which bit k starts; entry 513: where
  // bit 512 ends. Bit k ends where bit k + 1 starts.
  std::array<int64_t, kBitPositions> m_bitPositions{};
  BitViewImage m_view;
  std::string m_positionText = "Wait";  // "Rec:1  Bit:1  Byte:1  Val:00"
  std::string m_copiesText = "Wait";    // "Copies:00 , 00"
};

}  // namespace tavlin
