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

inline constexpr double kAcceptPWrong = 1e-4;
// Every sign pattern of this many weakest bits is weighed against the checksum.
inline constexpr int kRepairBits = 12;
// Soft bits are discounted before they are weighed: they may be over-confident.
inline constexpr double kLlrTrust = 0.5;
// A reading of one copy is not taken when the other copy holds this much
// (discounted, in nats) against it.
inline constexpr double kContradictionNats = 6;
// Where the copies contradict each other, no bit of either counts for more
// than this in their sum.
inline constexpr float kCopyLlrCap = 16.f;

// The places of the kRepairBits cheapest of `costs` (at least that many),
// cheapest first.
std::array<int, kRepairBits> Cheapest(std::span<const double> costs);

// One reading: the most likely bytes that meet the checksum, found by setting
// some of the kRepairBits weakest bits against their soft decision.
struct CopyReading {
  RecordBytes m_bytes{};
  int m_flippedBits = 0;
  double m_pWrong = 1.0;
  bool m_checksumMet = false;  // false: no pattern of the weakest bits meets it
};

// `impulseChance` is the chance that an impulse struck the copy unseen: it
// may have set sure bits wrong, which no repair of weak ones undoes.
CopyReading ReadCopy(std::span<const float, kCopyBits> llrs, double impulseChance = 0);

// The chance that an impulse struck a copy unseen, from how often impulses
// were told from the signal lately (per cell: some look like signal) and
// how often, lately, the two copies of a record surely contradicted each
// other (bursts per copy: impulses that were not told from it).
double UnseenImpulseChance(double impulsesPerCell, double burstsPerCopy = 0);

// What `llrs` hold against `bytes` (with their checksum): the weight of the
// bits whose sign says otherwise, in nats, discounted as the decision does.
double ContradictionNats(const CopyLlrs& llrs, const RecordBytes& bytes);

// Stretches where both copies are sure and say opposite things: each was
// an impulse in one of them that looked like signal.
int ContradictionBursts(const CopySoftBits& a, const CopySoftBits& b);

// Copy A if its mark was found, then copy B, then both added: the first
// reading below kAcceptPWrong is taken. A copy whose mark was not found is
// read only in the sum, where the other copy vouches for it; a copy read
// alone must not be contradicted by the other, unless it needed no repair
// and the other does not read well alone.
RecoveredRecord DecideRecord(const CopySoftBits& a, const CopySoftBits& b);

}  // namespace tavlin
