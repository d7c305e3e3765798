#include "recover/RecordDecision.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "recover/PolarityReading.h"

namespace tavlin {

namespace {

constexpr int kPatterns = 1 << kRepairBits;
constexpr int kChecksumValues = 256;
constexpr int kImpulseCells = 4;            // the cells one impulse spans, about
constexpr double kBurstsCancel = 1.0 / 16;  // two unseen bursts keep the checksum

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

std::array<int, kRepairBits> Cheapest(std::span<const double> costs) {
  // By insertion: a few places against hundreds of costs.
  std::array<int, kRepairBits> cheapest{};
  int held = 0;
  for (int i = 0; i < static_cast<int>(costs.size()); ++i) {
    if (held == kRepairBits && costs[i] >= costs[cheapest[kRepairBits - 1]]) continue;
    int at = held < kRepairBits ? held++ : kRepairBits - 1;
    for (; at > 0 && costs[cheapest[at - 1]] > costs[i]; --at) cheapest[at] = cheapest[at - 1];
    cheapest[at] = i;
  }
  return cheapest;
}

CopyReading ReadCopy(std::span<const float, kCopyBits> llrs, double impulseChance) {
  std::array<int, kRecordBytes + 1> bytes{};
  HardBytes(llrs, bytes);
  int sum = 0;
  for (int byte = 0; byte < kRecordBytes; ++byte) sum += bytes[byte];
  // What the data sum lacks to match the checksum byte; flips must bring it to 0.
  const int residue = (sum - bytes[kRecordBytes]) & 0xFF;

  std::array<double, kCopyBits> cost{};  // what flipping a bit costs, in nats
  for (int i = 0; i < kCopyBits; ++i) cost[i] = kLlrTrust * std::fabs(static_cast<double>(llrs[i]));
  const std::array<int, kRepairBits> weak = Cheapest(cost);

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
  // An impulse unseen: where the reading needed a repair, it may have set
  // sure bits wrong instead of the weak ones being so (against the best
  // pattern's likelihood). A reading that met the checksum as read is wrong
  // only if two struck it: one impulse spans a few cells, and within eight
  // cells no change keeps the checksum. Two short bursts cancel far more
  // often than one in 256: a ringing click turns "00" into "11" or back, so
  // their changes to the sum are few values (+-6, +-3, ... at one of eight
  // places).
  const double struck = best == 0 ? impulseChance * impulseChance * kBurstsCancel
                                  : impulseChance * std::exp(std::min(700.0, bestCost));
  const double other = rivals + beyond + struck;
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

// What `llrs` hold against `bytes` (with their checksum): the weight of the
// bits whose sign says otherwise, in nats.
double ContradictionNats(const CopyLlrs& llrs, const RecordBytes& bytes) {
  int sum = 0;
  for (uint8_t byte : bytes) sum += byte;
  double against = 0;
  for (int i = 0; i < kCopyBits; ++i) {
    const int byte = i / kBitsPerByte;
    const int value = byte < kRecordBytes ? bytes[byte] : TapeChecksum(sum);
    const bool one = (value >> (kBitsPerByte - 1 - i % kBitsPerByte)) & 1;
    if ((llrs[i] > 0) != one) against += std::fabs(static_cast<double>(llrs[i]));
  }
  return kLlrTrust * against;
}

double UnseenImpulseChance(double impulsesPerCell, double burstsPerCopy) {
  // Of the impulses that strike a tape, about this share looks like signal.
  constexpr double kUnseenShare = 0.3;
  constexpr int kCopyCells = kCopyBits + (1 + kGapBytes) * kBitsPerByte;
  return std::min(1.0, kUnseenShare * impulsesPerCell * kCopyCells + burstsPerCopy);
}

int ContradictionBursts(const CopySoftBits& a, const CopySoftBits& b) {
  // Noise makes two copies sure of opposite bits almost never; an impulse
  // spans a few cells, so contradictions this close are one burst.
  constexpr float kSure = 16.f;
  constexpr int kBurstGap = kBitsPerByte;
  if (!a.m_present || !b.m_present || !a.m_synced || !b.m_synced) return 0;
  int bursts = 0;
  int last = -kBurstGap - 1;
  for (int i = 0; i < kCopyBits; ++i) {
    const float x = a.m_llrs[i];
    const float y = b.m_llrs[i];
    if ((x < 0) == (y < 0) || std::min(std::fabs(x), std::fabs(y)) < kSure) continue;
    if (i - last > kBurstGap) ++bursts;
    last = i;
  }
  return bursts;
}

RecoveredRecord DecideRecord(const CopySoftBits& a, const CopySoftBits& b) {
  RecoveredRecord record;
  record.m_seconds = a.m_present ? a.m_seconds : (b.m_present ? b.m_seconds : -1);

  // Both copies added; where they contradict each other, each held to
  // kCopyLlrCap: surely contradicting copies mean one of them was struck,
  // and the sum of their sure values would not say which.
  CopyLlrs sum{};
  if (a.m_present && b.m_present) {
    const auto held = [](float llr) { return std::clamp(llr, -kCopyLlrCap, kCopyLlrCap); };
    for (int i = 0; i < kCopyBits; ++i) {
      const float x = a.m_llrs[i];
      const float y = b.m_llrs[i];
      sum[i] = (x < 0) == (y < 0) || x == 0 || y == 0 ? x + y : held(x) + held(y);
    }
  }
  // Both copies added read better from their polarities, where the framer
  // gave them, than from their bits: where both were found where they
  // belong, neither lost its signal for a stretch, they never surely
  // contradict each other and it is sure which way round they add. A copy alone is read from its
  // bits: an impulse unseen states the polarities it strikes as sure as any, while a bit is no
  // surer than the weaker of its two (the one beside the impulse), and such a reading must not win
  // against the other copy.
  CopyPolarities sumPolarities{};
  bool polarities = a.m_present && b.m_present && a.m_synced && b.m_synced && a.m_hasPolarities &&
                    b.m_hasPolarities && !HasLostStretch(a.m_polarities) &&
                    !HasLostStretch(b.m_polarities);
  if (polarities) {
    const double alignment = PolarityAlignment(a.m_polarities, b.m_polarities);
    polarities = std::fabs(alignment) >= kSureAlignment &&
                 !SurelyContradict(a.m_polarities, b.m_polarities, alignment);
    if (polarities) sumPolarities = AddPolarities(a.m_polarities, b.m_polarities, alignment);
  }
  struct Try {
    bool m_possible;
    const CopyLlrs& m_llrs;
    const CopyPolarities* m_polarities;  // null: read from the bits
    RecordReading m_reading;
    const CopySoftBits* m_other;  // the copy a reading of one must not contradict
    double m_impulseChance;       // that the copy read alone was struck unseen
  };
  // In the sum, an impulse unseen in one copy is outvoted by the other but
  // where that one is weak (as where it was struck and seen): it counts
  // for the share of the bits it may land on there.
  const auto exposed = [](const CopySoftBits& other) {
    int weak = 0;
    for (const float llr : other.m_llrs) weak += std::fabs(llr) < kCopyLlrCap;
    return std::min(1.0, static_cast<double>(weak * kImpulseCells) / kCopyBits);
  };
  const double sumImpulseChance =
      a.m_present && b.m_present ? a.m_impulseChance * exposed(b) + b.m_impulseChance * exposed(a)
                                 : 0.0;
  const std::array<Try, 3> tries = {{
      {a.m_present && a.m_synced, a.m_llrs, nullptr, RecordReading::CopyA, &b, a.m_impulseChance},
      {b.m_present && b.m_synced, b.m_llrs, nullptr, RecordReading::CopyB, &a, b.m_impulseChance},
      {a.m_present && b.m_present, sum, polarities ? &sumPolarities : nullptr,
       RecordReading::Combined, nullptr, sumImpulseChance},
  }};

  bool guessed = false;
  for (const Try& attempt : tries) {
    if (!attempt.m_possible) continue;
    const CopyReading reading = attempt.m_polarities != nullptr
                                    ? ReadPolarities(*attempt.m_polarities, attempt.m_impulseChance)
                                    : ReadCopy(attempt.m_llrs, attempt.m_impulseChance);
    if (!reading.m_checksumMet) continue;
    // A copy read alone that the other copy (found where it belongs) surely
    // contradicts is not taken if it was repaired, or if the other reads
    // well alone: one of them was struck, and only both together can tell
    // which. A copy read as it is stands against another that is broken.
    const CopySoftBits* other = attempt.m_other;
    if (other != nullptr && other->m_present && other->m_synced &&
        ContradictionNats(other->m_llrs, reading.m_bytes) > kContradictionNats &&
        (reading.m_flippedBits > 0 ||
         ReadCopy(other->m_llrs, other->m_impulseChance).m_pWrong < kAcceptPWrong)) {
      continue;
    }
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
