#include "recover/PolarityReading.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace tavlin {

namespace {

constexpr int kBoundaries = kCopyBits + 1;
constexpr int kPatterns = 1 << kRepairBits;
constexpr int kChecksumValues = 256;
constexpr double kBurstsCancel = 1.0 / 16;  // as the reading of bits has it

// What turning bit i changes in the data sum less the checksum, given its
// value: bits weigh 128 .. 1 in their byte; the checksum counts against it.
int SumChange(int i, bool one) {
  const int weight = 1 << (kBitsPerByte - 1 - i % kBitsPerByte);
  const int change = one ? -weight : weight;
  return i / kBitsPerByte == kRecordBytes ? -change : change;
}

}  // namespace

CopyReading ReadPolarities(std::span<const float, kCopyBits + 1> polarities, double impulseChance) {
  // The bits as read: a one keeps the polarity across the cell.
  std::array<bool, kCopyBits> one{};
  for (int i = 0; i < kCopyBits; ++i) one[i] = (polarities[i] > 0) == (polarities[i + 1] > 0);
  std::array<int, kRecordBytes + 1> bytes{};
  for (int i = 0; i < kCopyBits; ++i)
    bytes[i / kBitsPerByte] = (bytes[i / kBitsPerByte] << 1) | one[i];
  int sum = 0;
  for (int byte = 0; byte < kRecordBytes; ++byte) sum += bytes[byte];
  const int residue = (sum - bytes[kRecordBytes]) & 0xFF;

  std::array<double, kBoundaries> cost{};  // what turning a polarity costs, in nats
  // A polarity is no surer than the bits beside it let it be: each of them
  // as sure as the weaker of its two polarities, weighed at half, as a copy
  // read from its bits has them. An impulse unseen makes one polarity
  // surely wrong where its neighbours are as they are; so turning it costs
  // no more than what they hold.
  for (int j = 0; j < kBoundaries; ++j) {
    const double here = std::fabs(static_cast<double>(polarities[j]));
    const double before = j > 0 ? std::fabs(static_cast<double>(polarities[j - 1])) : here;
    const double after = j < kCopyBits ? std::fabs(static_cast<double>(polarities[j + 1])) : here;
    const double besideBits = kLlrTrust * (std::min(before, here) + std::min(here, after));
    cost[j] = std::min(kPolarityTrust * here, besideBits);
  }
  const std::array<int, kRepairBits> weak = Cheapest(cost);
  // Turning polarity j turns bit j - 1 and bit j (those that exist). A bit
  // between two weak polarities turned both stays as it was: what turning
  // one adds to the sum depends on whether its weak neighbour is turned.
  std::array<bool, kBoundaries> isWeak{};
  std::array<int, kBoundaries> weakIndex{};
  for (int w = 0; w < kRepairBits; ++w) {
    isWeak[weak[w]] = true;
    weakIndex[weak[w]] = w;
  }
  struct Side {
    int m_change = 0;          // to the sum, the bit not yet turned
    unsigned m_neighbour = 0;  // the weak polarity across that bit, as a pattern bit; 0 none
  };
  std::array<std::array<Side, 2>, kRepairBits> sides{};
  std::array<double, kRepairBits> weakCost{};
  for (int w = 0; w < kRepairBits; ++w) {
    const int j = weak[w];
    weakCost[w] = cost[j];
    if (j >= 1) {
      sides[w][0].m_change = SumChange(j - 1, one[j - 1]);
      if (isWeak[j - 1]) sides[w][0].m_neighbour = 1u << weakIndex[j - 1];
    }
    if (j < kCopyBits) {
      sides[w][1].m_change = SumChange(j, one[j]);
      if (isWeak[j + 1]) sides[w][1].m_neighbour = 1u << weakIndex[j + 1];
    }
  }

  std::array<double, kPatterns> patternCost;
  std::array<uint8_t, kPatterns> patternResidue;
  patternCost[0] = 0;
  patternResidue[0] = static_cast<uint8_t>(residue);
  int best = residue == 0 ? 0 : -1;
  for (int m = 1; m < kPatterns; ++m) {
    const int low = std::countr_zero(static_cast<unsigned>(m));
    const int rest = m & (m - 1);
    int change = 0;
    for (const Side& side : sides[low]) {
      // A bit already turned by its neighbour turns back.
      change +=
          (static_cast<unsigned>(rest) & side.m_neighbour) != 0 ? -side.m_change : side.m_change;
    }
    patternCost[m] = patternCost[rest] + weakCost[low];
    patternResidue[m] = static_cast<uint8_t>((patternResidue[rest] + change) & 0xFF);
    if (patternResidue[m] == 0 && (best < 0 || patternCost[m] < patternCost[best])) best = m;
  }

  CopyReading reading;
  for (int byte = 0; byte < kRecordBytes; ++byte) {
    reading.m_bytes[byte] = static_cast<uint8_t>(bytes[byte]);
  }
  if (best < 0) return reading;

  // The rivals among the weak patterns meeting the checksum, and those that
  // also turn stronger polarities. One polarity turned changes the sum by
  // one of a few values (+-1, +-3 or +-2 times a power of two: "00" to "11",
  // "01" to "10"), so it undoes a weak pattern's change far more often than
  // one time in 256: a pattern with one stronger turn counts where that
  // turn's change meets the pattern's remainder exactly. Patterns with two
  // or more stronger turns (where the signal was lost, many polarities
  // beyond the weakest are uncertain) count as one in 16 of them.
  const double bestCost = patternCost[best];
  double rivals = 0;
  for (int m = 0; m < kPatterns; ++m) {
    if (patternResidue[m] == 0 && m != best) rivals += std::exp(bestCost - patternCost[m]);
  }
  // The weight of one stronger polarity turned, by what it does to the sum.
  // Beside a weak one, the change depends on whether that one is turned:
  // both count (a bound).
  std::array<double, kChecksumValues> oneTurn{};
  double logAllOutside = 0;  // every pattern of the stronger polarities, against none
  double singles = 0;
  for (int j = 0; j < kBoundaries; ++j) {
    if (isWeak[j]) continue;
    const double weight = std::exp(-cost[j]);
    logAllOutside += std::log1p(weight);
    singles += weight;
    const int before = j >= 1 ? SumChange(j - 1, one[j - 1]) : 0;
    const int after = j < kCopyBits ? SumChange(j, one[j]) : 0;
    oneTurn[static_cast<size_t>((before + after) & 0xFF)] += weight;
    const bool weakBefore = j >= 1 && isWeak[j - 1];
    const bool weakAfter = j < kCopyBits && isWeak[j + 1];
    if (weakBefore) oneTurn[static_cast<size_t>((after - before) & 0xFF)] += weight;
    if (weakAfter) oneTurn[static_cast<size_t>((before - after) & 0xFF)] += weight;
    if (weakBefore && weakAfter) oneTurn[static_cast<size_t>((-before - after) & 0xFF)] += weight;
  }
  double withOne = 0;  // against the best
  for (int m = 0; m < kPatterns; ++m) {
    const double weight = oneTurn[static_cast<size_t>((256 - patternResidue[m]) & 0xFF)];
    if (weight > 0) withOne += std::exp(std::min(700.0, bestCost - patternCost[m])) * weight;
  }
  double logAllWeak = 0;
  for (int w = 0; w < kRepairBits; ++w) logAllWeak += std::log1p(std::exp(-weakCost[w]));
  const double several = std::max(0.0, std::expm1(logAllOutside) - singles);
  const double withSeveral =
      several > 0
          ? std::exp(std::min(700.0, bestCost + logAllWeak + std::log(several))) * kBurstsCancel
          : 0.0;
  const double beyond = withOne + withSeveral;
  const double struck = best == 0 ? impulseChance * impulseChance * kBurstsCancel
                                  : impulseChance * std::exp(std::min(700.0, bestCost));
  const double other = rivals + beyond + struck;
  reading.m_pWrong = other / (1.0 + other);
  reading.m_checksumMet = true;

  // The bits the best pattern turns: those with one polarity turned.
  std::array<bool, kBoundaries> turned{};
  for (int w = 0; w < kRepairBits; ++w) turned[weak[w]] = (best >> w) & 1;
  for (int i = 0; i < kCopyBits; ++i) {
    if (turned[i] == turned[i + 1]) continue;
    if (i / kBitsPerByte < kRecordBytes) {
      reading.m_bytes[i / kBitsPerByte] ^=
          static_cast<uint8_t>(1 << (kBitsPerByte - 1 - i % kBitsPerByte));
    }
    ++reading.m_flippedBits;
  }
  return reading;
}

double PolarityAlignment(const CopyPolarities& a, const CopyPolarities& b) {
  // Each boundary tells, as sure as the weaker copy is there, whether the
  // copies agree; the boundaries are independent evidence of one answer.
  const auto softplus = [](double d) { return d > 36 ? 0.0 : std::log1p(std::exp(-d)); };
  double llr = 0;
  for (int j = 0; j < kBoundaries; ++j) {
    const double x = a[j];
    const double y = b[j];
    const double sign = (x < 0) != (y < 0) ? -1.0 : 1.0;
    llr += sign * std::min(std::fabs(x), std::fabs(y)) + softplus(std::fabs(x + y)) -
           softplus(std::fabs(x - y));
  }
  return llr;
}

bool SurelyContradict(const CopyPolarities& a, const CopyPolarities& b, double alignment) {
  const float turn = alignment < 0 ? -1.f : 1.f;
  for (int j = 0; j < kBoundaries; ++j) {
    const float x = a[j];
    const float y = turn * b[j];
    if ((x < 0) != (y < 0) && std::min(std::fabs(x), std::fabs(y)) > kSureContradiction) {
      return true;
    }
  }
  return false;
}

bool HasLostStretch(const CopyPolarities& polarities) {
  int run = 0;
  for (const float polarity : polarities) {
    run = std::fabs(polarity) < kLostNats ? run + 1 : 0;
    if (run >= kLostBoundaries) return true;
  }
  return false;
}

CopyPolarities AddPolarities(const CopyPolarities& a, const CopyPolarities& b, double alignment) {
  // The copies' polarities agree or are opposite throughout: which, as
  // their boundaries tell it.
  const float turn = alignment < 0 ? -1.f : 1.f;
  const auto held = [](float llr) { return std::clamp(llr, -kCopyLlrCap, kCopyLlrCap); };
  CopyPolarities sum{};
  for (int j = 0; j < kBoundaries; ++j) {
    const float x = a[j];
    const float y = turn * b[j];
    sum[j] = (x < 0) == (y < 0) || x == 0 || y == 0 ? x + y : held(x) + held(y);
  }
  return sum;
}

}  // namespace tavlin
