// A copy read from the polarities at its cell boundaries: the bits follow
// from them, a polarity read wrong turns the two bits beside it and is
// repaired as one, an unknown copy vouches for nothing, and two copies that
// began with opposite polarities add up as one.
#include "recover/PolarityReading.h"

#include <gtest/gtest.h>

#include <random>

namespace tavlin {
namespace {

constexpr float kSure = 30.f;

// The polarities a copy of `bytes` (and their checksum) has, each kSure
// nats, beginning with `first`.
CopyPolarities Polarities(const RecordBytes& bytes, float first = 1.f) {
  int sum = 0;
  for (uint8_t byte : bytes) sum += byte;
  CopyPolarities polarities{};
  polarities[0] = first * kSure;
  for (int i = 0; i < kCopyBits; ++i) {
    const int byte = i / kBitsPerByte;
    const int value = byte < kRecordBytes ? bytes[byte] : TapeChecksum(sum);
    const bool one = (value >> (kBitsPerByte - 1 - i % kBitsPerByte)) & 1;
    polarities[i + 1] = one ? polarities[i] : -polarities[i];  // a one keeps it
  }
  return polarities;
}

RecordBytes SomeBytes(uint32_t seed) {
  std::mt19937 random(seed);
  RecordBytes bytes{};
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random() & 0xFF);
  return bytes;
}

TEST(PolarityReading, ReadsRepairsAndRefusesAsThePolaritiesSay) {
  struct Row {
    const char* m_name;
    void (*m_damage)(CopyPolarities&);
    bool m_accepted;
    int m_flippedBits;
  };
  const Row rows[] = {
      {"clean", [](CopyPolarities&) {}, true, 0},
      // Inside a byte and across two: each turns two bits, both repaired.
      {"one polarity weak and wrong", [](CopyPolarities& p) { p[100] = -0.5f * p[100] / kSure; },
       true, 2},
      {"one wrong between two bytes", [](CopyPolarities& p) { p[8] = -0.5f * p[8] / kSure; }, true,
       2},
      {"the polarity after the checksum lost", [](CopyPolarities& p) { p[kCopyBits] = 0; }, true,
       0},
      {"nothing known", [](CopyPolarities& p) { p.fill(0.f); }, false, 0},
      {"a stretch of 40 lost",
       [](CopyPolarities& p) {
         for (int j = 200; j < 240; ++j) p[j] = 0;
       },
       false, 0},
  };
  const RecordBytes bytes = SomeBytes(5);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m_name);
    CopyPolarities polarities = Polarities(bytes);
    row.m_damage(polarities);
    const CopyReading reading = ReadPolarities(polarities);
    EXPECT_EQ(reading.m_pWrong < kAcceptPWrong, row.m_accepted) << reading.m_pWrong;
    if (!row.m_accepted) continue;
    EXPECT_TRUE(reading.m_checksumMet);
    EXPECT_EQ(reading.m_bytes, bytes);
    EXPECT_EQ(reading.m_flippedBits, row.m_flippedBits);
  }
}

// The second copy began with the opposite polarity: it is turned, and the
// sum is as sure as both; where the copies surely contradict each other,
// neither counts for more than the cap.
TEST(PolarityReading, CopiesThatBeganOppositeAddUp) {
  const RecordBytes bytes = SomeBytes(9);
  CopyPolarities a = Polarities(bytes, 1.f);
  CopyPolarities b = Polarities(bytes, -1.f);
  a[300] = -a[300];  // struck: surely wrong in A
  const double alignment = PolarityAlignment(a, b);
  EXPECT_LT(alignment, -kSureAlignment);           // they began opposite, and it is sure
  EXPECT_TRUE(SurelyContradict(a, b, alignment));  // where A was struck
  const CopyPolarities sum = AddPolarities(a, b, alignment);
  for (int j = 0; j <= kCopyBits; ++j) {
    if (j == 300) {
      EXPECT_EQ(sum[j], 0.f);  // held to the cap either way: they cancel
    } else {
      EXPECT_EQ(sum[j], 2 * a[j]) << j;
    }
  }
  const CopyReading reading = ReadPolarities(sum);
  EXPECT_LT(reading.m_pWrong, kAcceptPWrong);
  EXPECT_EQ(reading.m_bytes, bytes);
}

}  // namespace
}  // namespace tavlin
