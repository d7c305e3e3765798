#pragma once
// The verdict on one record from the soft bits of its two copies. Copy A, copy
// B and both added are each read as the most likely bytes that meet the
// checksum, and a reading is taken only when the estimated chance that it is
// wrong is below kAcceptPWrong. A record no reading vouches for is Bad, with
// its best guess kept.

#include <array>
#include <span>

#include "recover/RecoverTypes.h"
#include "tape/TapeLayout.h"

namespace tavlin {

// The soft bits of one copy after its data mark: 64 data bytes and the
// checksum, most significant bit first; positive means a one, in nats.
inline constexpr int kCopyBits = (kRecordBytes + 1) * kBitsPerByte;
using CopyLlrs = std::array<float, kCopyBits>;

inline constexpr double kAcceptPWrong = 1e-4;
// Every sign pattern of this many weakest bits is weighed against the checksum.
inline constexpr int kRepairBits = 12;
// Soft bits are discounted before they are weighed: they may be over-confident.
inline constexpr double kLlrTrust = 0.5;

// One reading: the most likely bytes that meet the checksum, found by setting
// some of the kRepairBits weakest bits against their soft decision.
struct CopyReading {
  RecordBytes m_bytes{};
  int m_flippedBits = 0;
  double m_pWrong = 1.0;
  bool m_checksumMet = false;  // false: no pattern of the weakest bits meets it
};

CopyReading ReadCopy(std::span<const float, kCopyBits> llrs);

// One copy as the framer found it.
struct CopySoftBits {
  CopyLlrs m_llrs{};
  bool m_present = false;  // the tape reached it
  bool m_synced = false;   // its data mark was found where it belongs
  double m_seconds = -1;   // where its data mark lies
};

// Copy A if its mark was found, then copy B, then both added: the first
// reading below kAcceptPWrong is taken. A copy whose mark was not found is
// read only in the sum, where the other copy vouches for it.
RecoveredRecord DecideRecord(const CopySoftBits& a, const CopySoftBits& b);

}  // namespace tavlin
