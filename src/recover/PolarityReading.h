#pragma once
// A copy read from the polarities at its cell boundaries rather than from its
// bits. Noise turns a polarity, not a bit: the two bits beside a polarity
// read wrong turn together, at the chance of that one polarity, while a bit
// turned alone needs both its polarities wrong. Weighing bits as if each
// could turn alone overstates both how sure a pair is and how many other
// readings meet the checksum; weighing the polarities states both as they
// are.

#include <span>

#include "recover/RecordDecision.h"

namespace tavlin {

// Polarities are discounted before they are weighed: where noise is as
// strong as the signal, polarities of 6 to 12 nats were read wrong twice as
// often as they state (37 of 190,000 against 17, at -6 dB white noise),
// as the level, the noise and the cell timing are all estimates.
inline constexpr double kPolarityTrust = 0.8;

// As ReadCopy, from the polarities: the most likely bytes that meet the
// checksum, found by turning some of the kRepairBits weakest polarities.
CopyReading ReadPolarities(std::span<const float, kCopyBits + 1> polarities,
                           double impulseChance = 0);

// How sure it is that the copies began with the same polarity (positive)
// or opposite ones (negative), in nats: where one copy was lost and the other
// was there, their boundaries say little of it.
double PolarityAlignment(const CopyPolarities& a, const CopyPolarities& b);

// Copies whose alignment is less sure than this are added as bits: added
// the wrong way round, the polarities would turn a bit wherever the surer
// copy changes from one to the other.
inline constexpr double kSureAlignment = 40;

// Whether a copy lost its signal for a stretch (a dropout, a deep dip):
// kLostBoundaries polarities in a row below kLostNats. There the polarities
// of the other copy alone decide, and which way round the copies add is
// told only by the rest.
inline constexpr int kLostBoundaries = 3;
inline constexpr float kLostNats = 2.f;
bool HasLostStretch(const CopyPolarities& polarities);

// Whether the copies, turned to agree (by `alignment`, as PolarityAlignment
// gives it), contradict each other anywhere with
// both surer than kSureContradiction: noise makes that rare (about one
// record in 25 at -6 dB), an impulse unseen in one copy makes it where it
// strikes, and the sum would take the surer of the two.
inline constexpr double kSureContradiction = 8;
bool SurelyContradict(const CopyPolarities& a, const CopyPolarities& b, double alignment);

// The polarities of both copies added, B's turned to agree with A's where
// the copies began with opposite polarities (`alignment` < 0); where they surely contradict
// each other, each is held to kCopyLlrCap.
CopyPolarities AddPolarities(const CopyPolarities& a, const CopyPolarities& b, double alignment);

}  // namespace tavlin
