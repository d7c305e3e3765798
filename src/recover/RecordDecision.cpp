#include "recover/RecordDecision.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace tavlin {

namespace {

constexpr int kPatterns = 1 << kRepairBits;
constexpr int kChecksumValues = 256;

void HardBytes(std::span<const float, kCopyBits> llrs, std::array<int, kRecordBytes + 1>& bytes) {
  for (int byte = 0; byte <= kRecordBytes; ++byte) {
    int value = 0;
    for (int bit = 0; bit < kBitsPerByte; ++bit) {
      value = (value << 1) | (llrs[byte * kBitsPerByte + bit] > 0 ? 1 : 0);
    }
    bytes[byte] = value;
  }
}

}  // namespace

CopyReading ReadCopy(std::span<const float, kCopyBits> llrs) {
  std::array<int, kRecordBytes + 1> bytes{};
  HardBytes(llrs, bytes);
  int sum = 0;
  for (int byte = 0; byte < kRecordBytes; ++byte) sum += bytes[byte];
  // What the data sum lacks to match the checksum byte; flips must bring it to 0.
  const int residue = (sum - bytes[kRecordBytes]) & 0xFF;

  std::array<double, kCopyBits> cost{};  // what flipping a bit costs, in nats
  for (int i = 0; i < kCopyBits; ++i) cost[i] = kLlrTrust * std::fabs(static_cast<double>(llrs[i]));
  // The kRepairBits weakest bits, cheapest first, by insertion.
  std::array<int, kRepairBits> weak{};
  int held = 0;
  for (int i = 0; i < kCopyBits; ++i) {
    if (held == kRepairBits && cost[i] >= cost[weak[kRepairBits - 1]]) continue;
    int at = held < kRepairBits ? held++ : kRepairBits - 1;
    for (; at > 0 && cost[weak[at - 1]] > cost[i]; --at) weak[at] = weak[at - 1];
    weak[at] = i;
  }

  // Bits of the same byte weigh 128 .. 1 in the sum, so neighbouring bits
  // never cancel: an erasure of up to 8 bits has one way to meet the checksum.
  std::array<int, kRepairBits> shift{};
  std::array<double, kRepairBits> weakCost{};
  std::array<bool, kCopyBits> isWeak{};
  for (int j = 0; j < kRepairBits; ++j) {
    const int i = weak[j];
    isWeak[i] = true;
    const int byte = i / kBitsPerByte;
    const int weight = 1 << (kBitsPerByte - 1 - i % kBitsPerByte);
    int change = llrs[i] > 0 ? -weight : weight;  // a one becomes a zero, or the reverse
    if (byte == kRecordBytes) change = -change;   // the checksum byte counts against the sum
    shift[j] = change;
    weakCost[j] = cost[i];
  }

  // Every pattern of the weak bits, each from the pattern without its lowest bit.
  std::array<double, kPatterns> patternCosts;
  std::array<uint8_t, kPatterns> patternResidues;
  double* patternCost = patternCosts.data();
  uint8_t* patternResidue = patternResidues.data();
  patternCost[0] = 0;
  patternResidue[0] = static_cast<uint8_t>(residue);
  int best = residue == 0 ? 0 : -1;
  for (int m = 1; m < kPatterns; ++m) {
    const int low = std::countr_zero(static_cast<unsigned>(m));
    const int rest = m & (m - 1);
    patternCost[m] = patternCost[rest] + weakCost[low];
    patternResidue[m] = static_cast<uint8_t>((patternResidue[rest] + shift[low]) & 0xFF);
    if (patternResidue[m] == 0 && (best < 0 || patternCost[m] < patternCost[best])) best = m;
  }

  CopyReading reading;
  for (int byte = 0; byte < kRecordBytes; ++byte) reading.m_bytes[byte] = bytes[byte];
  if (best < 0) return reading;

  const double bestCost = patternCost[best];
  double rivals = 0;  // other patterns that meet the checksum, against the best
  for (int m = 0; m < kPatterns; ++m) {
    if (patternResidue[m] == 0 && m != best) rivals += std::exp(bestCost - patternCost[m]);
  }
  double outside = 0;  // the weight of flipping any one bit beyond the weakest
  for (int i = 0; i < kCopyBits; ++i) {
    if (!isWeak[i]) outside += std::exp(-cost[i]);
  }
  // Every weak pattern against the unflipped reading: the bits are
  // independent, so the sum over patterns is a product over bits.
  double logAllWeak = 0;
  for (int j = 0; j < kRepairBits; ++j) logAllWeak += std::log1p(std::exp(-weakCost[j]));
  // Patterns that also flip a stronger bit: bounded by every weak pattern
  // times every single outside flip, of which one in 256 meets the checksum.
  // In logarithms, as a reading with a strong error can cost hundreds of nats.
  const double beyond = outside > 0
                            ? std::exp(std::min(700.0, bestCost + logAllWeak + std::log(outside) -
                                                           std::log(double{kChecksumValues})))
                            : 0.0;
  const double other = rivals + beyond;
  reading.m_pWrong = other / (1.0 + other);
  reading.m_checksumMet = true;

  for (int j = 0; j < kRepairBits; ++j) {
    if (!((best >> j) & 1)) continue;
    const int i = weak[j];
    const int byte = i / kBitsPerByte;
    if (byte < kRecordBytes) {
      reading.m_bytes[byte] ^= static_cast<uint8_t>(1 << (kBitsPerByte - 1 - i % kBitsPerByte));
    }
    ++reading.m_flippedBits;
  }
  return reading;
}

RecoveredRecord DecideRecord(const CopySoftBits& a, const CopySoftBits& b) {
  RecoveredRecord record;
  record.m_seconds = a.m_present ? a.m_seconds : (b.m_present ? b.m_seconds : -1);

  CopyLlrs sum{};
  if (a.m_present && b.m_present) {
    for (int i = 0; i < kCopyBits; ++i) sum[i] = a.m_llrs[i] + b.m_llrs[i];
  }
  struct Try {
    bool m_possible;
    const CopyLlrs& m_llrs;
    RecordReading m_reading;
  };
  const std::array<Try, 3> tries = {{
      {a.m_present && a.m_synced, a.m_llrs, RecordReading::CopyA},
      {b.m_present && b.m_synced, b.m_llrs, RecordReading::CopyB},
      {a.m_present && b.m_present, sum, RecordReading::Combined},
  }};

  bool guessed = false;
  for (const Try& attempt : tries) {
    if (!attempt.m_possible) continue;
    const CopyReading reading = ReadCopy(attempt.m_llrs);
    if (!reading.m_checksumMet) continue;
    if (guessed && reading.m_pWrong >= record.m_pWrong) continue;
    guessed = true;
    record.m_bytes = reading.m_bytes;
    record.m_pWrong = reading.m_pWrong;
    record.m_reading = attempt.m_reading;
    record.m_repairedBits = reading.m_flippedBits;
    if (reading.m_pWrong < kAcceptPWrong) {
      if (reading.m_flippedBits > 0) {
        record.m_status = RecordStatus::Repaired;
      } else if (attempt.m_reading == RecordReading::CopyA) {
        record.m_status = RecordStatus::CopyA;
      } else if (attempt.m_reading == RecordReading::CopyB) {
        record.m_status = RecordStatus::CopyB;
      } else {
        record.m_status = RecordStatus::Combined;
      }
      return record;
    }
  }
  if (guessed) return record;

  // No reading meets the checksum: the plain decision of what there is.
  const CopyLlrs* plain = a.m_present && b.m_present ? &sum
                          : a.m_present              ? &a.m_llrs
                          : b.m_present              ? &b.m_llrs
                                                     : nullptr;
  if (plain != nullptr) {
    std::array<int, kRecordBytes + 1> bytes{};
    HardBytes(*plain, bytes);
    for (int byte = 0; byte < kRecordBytes; ++byte) record.m_bytes[byte] = bytes[byte];
    record.m_reading = plain == &sum        ? RecordReading::Combined
                       : plain == &a.m_llrs ? RecordReading::CopyA
                                            : RecordReading::CopyB;
  }
  return record;
}

}  // namespace tavlin
