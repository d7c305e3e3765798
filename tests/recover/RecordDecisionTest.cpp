// The record decision on its own, from soft bits made here with known bytes
// so that every verdict can be checked. A Monte Carlo run, from half-cell
// integrals through the soft-bit stage, at noise and dropout levels where many
// records need a repair, must never accept a wrong record; erasures in both
// copies are rebuilt up to the length the checksum can tell apart; and the
// order of the readings (A, B, both) is kept.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include "decode/TapeSignal.h"
#include "recover/RecordDecision.h"
#include "recover/SoftBits.h"

namespace tavlin::test {
namespace {

constexpr uint32_t kSeed = 20240611;

RecordBytes RandomBytes(std::mt19937& random) {
  RecordBytes bytes{};
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random() & 0xFF);
  return bytes;
}

// The sign a copy's soft bit must have: the data bytes, then their checksum.
std::array<int, kCopyBits> TrueSigns(const RecordBytes& bytes) {
  int sum = 0;
  for (uint8_t byte : bytes) sum += byte;
  std::array<int, kCopyBits> signs{};
  for (int i = 0; i < kCopyBits; ++i) {
    const int byte = i / kBitsPerByte;
    const int value = byte < kRecordBytes ? bytes[byte] : TapeChecksum(sum);
    signs[i] = (value >> (kBitsPerByte - 1 - i % kBitsPerByte)) & 1 ? 1 : -1;
  }
  return signs;
}

// A copy as the timing loop hands it on: the integrals of both halves of
// every cell, from the gap before the data mark to the gap after the
// checksum, each half carrying +-1 and white noise of m_sigma. With chance
// m_dropout a stretch of 1 to m_longest cells has lost its signal down to a
// random share of at most m_residue.
struct Damage {
  double m_sigma = 0;
  double m_dropout = 0;
  int m_longest = 10;
  double m_residue = 0;
  double m_click = 0;  // chance of a click in a copy: 1 to 4 cells struck 1.5 to 4 times as hard
};

struct Click {
  int m_first = 0;
  int m_count = 0;  // 0: none
  double m_height = 0;
};

Click RandomClick(const Damage& damage, std::mt19937& random) {
  std::uniform_real_distribution<double> uniform(0, 1);
  if (uniform(random) >= damage.m_click) return {};
  Click click;
  click.m_count = std::uniform_int_distribution<int>(1, 4)(random);
  click.m_first = std::uniform_int_distribution<int>(0, kCopyBits - click.m_count)(random);
  click.m_height = 1.5 + 2.5 * uniform(random);
  return click;
}

struct Dropout {
  int m_first = 0;
  int m_count = 0;  // 0: none
  double m_level = 0;
};

Dropout RandomDropout(const Damage& damage, std::mt19937& random) {
  std::uniform_real_distribution<double> uniform(0, 1);
  if (uniform(random) >= damage.m_dropout) return {};
  Dropout dropout;
  dropout.m_count = std::uniform_int_distribution<int>(1, damage.m_longest)(random);
  dropout.m_first = std::uniform_int_distribution<int>(0, kCopyBits - dropout.m_count)(random);
  dropout.m_level = damage.m_residue * uniform(random);
  return dropout;
}

constexpr int kGapCells = kGapBytes * kBitsPerByte;
constexpr int kFirstDataCell = kGapCells + kBitsPerByte;

// White noise, two values at a time (Box-Muller): the Monte Carlo draws
// millions of them.
class Noise {
 public:
  explicit Noise(uint32_t seed) : m_random(seed) {}
  double operator()(double sigma) {
    if (m_spare) {
      m_spare = false;
      return sigma * m_next;
    }
    constexpr double kScale = 1.0 / 4294967296.0;
    const double u = (static_cast<double>(m_random()) + 0.5) * kScale;
    const double v = static_cast<double>(m_random()) * kScale;
    const double r = std::sqrt(-2 * std::log(u));
    m_next = r * std::sin(2 * std::numbers::pi * v);
    m_spare = true;
    return sigma * r * std::cos(2 * std::numbers::pi * v);
  }

 private:
  std::mt19937 m_random;
  double m_next = 0;
  bool m_spare = false;
};

// The copy's soft bits as the soft-bit stage makes them from its cells.
CopySoftBits ReceivedCopy(const std::array<int, kCopyBits>& signs, const Damage& damage,
                          const Dropout& dropout, Noise& noise, SoftBitStage& stage,
                          const Click& click = {}, std::mt19937* random = nullptr) {
  std::vector<int> bits(kGapCells, 0);
  bits.insert(bits.end(), kBitsPerByte, 1);
  for (int sign : signs) bits.push_back(sign > 0 ? 1 : 0);
  bits.insert(bits.end(), kGapCells, 0);

  std::vector<TrackedCell> cells;
  int polarity = 1;  // of the next cell's first half
  for (size_t i = 0; i < bits.size(); ++i) {
    const int data = static_cast<int>(i) - kFirstDataCell;
    const bool lost = data >= dropout.m_first && data < dropout.m_first + dropout.m_count;
    const double level = lost ? dropout.m_level : 1.0;
    const int second = bits[i] ? -polarity : polarity;  // a one turns in its middle
    TrackedCell cell;
    cell.m_start = static_cast<double>(i * kCellSamples);
    cell.m_period = kCellSamples;
    cell.m_first = static_cast<float>(polarity * level + noise(damage.m_sigma));
    cell.m_second = static_cast<float>(second * level + noise(damage.m_sigma));
    if (data >= click.m_first && data < click.m_first + click.m_count && random != nullptr) {
      // The impulse rings: each half struck either way.
      std::uniform_int_distribution<int> sign(0, 1);
      cell.m_first += static_cast<float>((sign(*random) ? 1 : -1) * click.m_height);
      cell.m_second += static_cast<float>((sign(*random) ? 1 : -1) * click.m_height);
    }
    cells.push_back(cell);
    polarity = -second;  // every cell begins with a change
  }
  stage.Restart();
  std::vector<SoftBit> soft;
  stage.Push(cells.data(), cells.size(), soft);
  stage.Finish(soft);

  CopySoftBits copy;
  copy.m_present = true;
  copy.m_synced = true;
  for (int i = 0; i < kCopyBits; ++i) copy.m_llrs[i] = soft.at(kFirstDataCell + i).m_llr;
  for (int j = 0; j < kCopyBits; ++j) copy.m_polarities[j] = soft.at(kFirstDataCell + j).m_startLlr;
  copy.m_polarities[kCopyBits] = soft.at(kFirstDataCell + kCopyBits - 1).m_endLlr;
  copy.m_impulseChance = UnseenImpulseChance(soft.back().m_impulseRate);
  return copy;
}

bool PlainReadingWrong(const CopyLlrs& llrs, const std::array<int, kCopyBits>& signs) {
  for (int i = 0; i < kCopyBits; ++i) {
    if ((llrs[i] > 0) != (signs[i] > 0)) return true;
  }
  return false;
}

struct NoiseRow {
  const char* m_name;
  bool m_bothCopies;  // a dropout lies at the same place in both
  Damage m_damage;
  bool m_rebuildable;  // every dropout can be rebuilt: most records that need a repair get one
};

// Rows at which 20 to 80 % of the readings decided (copy A alone, or both
// added) have a wrong bit as read. White noise alone: the checksum cannot
// vouch for a copy at such noise, so next to none are accepted. Dropouts:
// their soft bits must say they know nothing there, or the checksum would
// rebuild them wrong; partial dropouts are the hardest, as what is left of
// the signal still looks like signal. Up to 8 cells lost in both copies the
// checksum tells every bit apart; beyond that it cannot.
const NoiseRow kNoiseRows[] = {
    {"one copy, noise", false, {0.44}, false},
    {"one copy, heavy noise", false, {0.48}, false},
    {"two copies, heavy noise", true, {0.60}, false},
    {"one copy, dropouts", false, {0.30, 0.8, 10, 0}, false},
    {"two copies, short dropouts in the same place", true, {0.30, 0.8, 6, 0}, true},
    {"one copy, partial dropouts", false, {0.25, 0.9, 10, 0.6}, false},
    {"two copies, long partial dropouts", true, {0.30, 0.9, 16, 0.7}, false},
    // Clicks in each copy, each where it falls: the struck bits must weigh
    // nothing, or the checksum would be met wrong.
    {"one copy, clicks", false, {0.30, 0, 10, 0, 0.5}, false},
    {"two copies, clicks in each", true, {0.34, 0, 10, 0, 0.7}, false},
};
constexpr int kRecordsPerRow = 2500;  // 22 500 records in all

// Every row, the copies read from their bits alone or (as the framer gives
// them) from their polarities.
void MonteCarlo(bool polarities) {
  std::mt19937 random(kSeed);
  Noise noise(kSeed + 10);
  SoftBitStage stage;
  int total = 0;
  for (const NoiseRow& row : kNoiseRows) {
    SCOPED_TRACE(row.m_name);
    int needRepair = 0, accepted = 0, repaired = 0, wrong = 0;
    for (int n = 0; n < kRecordsPerRow; ++n) {
      const RecordBytes bytes = RandomBytes(random);
      const std::array<int, kCopyBits> signs = TrueSigns(bytes);
      const Dropout dropout = RandomDropout(row.m_damage, random);
      CopySoftBits a = ReceivedCopy(signs, row.m_damage, dropout, noise, stage,
                                    RandomClick(row.m_damage, random), &random);
      a.m_hasPolarities = polarities;
      CopySoftBits b;
      CopyLlrs decided = a.m_llrs;
      if (row.m_bothCopies) {
        b = ReceivedCopy(signs, row.m_damage, dropout, noise, stage,
                         RandomClick(row.m_damage, random), &random);
        b.m_hasPolarities = polarities;
        for (int i = 0; i < kCopyBits; ++i) decided[i] += b.m_llrs[i];
      }
      const bool broken = PlainReadingWrong(decided, signs);
      needRepair += broken;
      const RecoveredRecord record = DecideRecord(a, b);
      if (!record.IsOk()) continue;
      ++accepted;
      repaired += broken;
      wrong += record.m_bytes != bytes;
      EXPECT_LT(record.m_pWrong, kAcceptPWrong);
    }
    std::printf(
        "[ decision ] %-40s %-10s %d records, %4.1f %% need a repair, %4d accepted "
        "(%4d of them repaired), %d wrong\n",
        row.m_name, polarities ? "polarities" : "bits", kRecordsPerRow,
        100.0 * needRepair / kRecordsPerRow, accepted, repaired, wrong);
    // The row is where it is meant to be: the guard has work to do.
    EXPECT_GE(needRepair, kRecordsPerRow / 5);
    EXPECT_LE(needRepair, kRecordsPerRow * 4 / 5);
    EXPECT_EQ(wrong, 0);
    // ...and where the damage leaves enough, it does not pass by refusing.
    if (row.m_rebuildable) {
      EXPECT_GT(repaired, needRepair / 2);
    }
    total += kRecordsPerRow;
  }
  EXPECT_EQ(total, 22500);
}

TEST(RecoverRecordDecision, MonteCarloNeverAcceptsAWrongRecord) {
  MonteCarlo(false);
}

TEST(RecoverRecordDecision, MonteCarloFromPolaritiesNeverAcceptsAWrongRecord) {
  MonteCarlo(true);
}

// Copies read cleanly, each soft bit worth kSure nats, but for the bits listed.
constexpr float kSure = 40.f;

CopySoftBits CleanCopy(const std::array<int, kCopyBits>& signs, bool synced = true) {
  CopySoftBits copy;
  copy.m_present = true;
  copy.m_synced = synced;
  for (int i = 0; i < kCopyBits; ++i) copy.m_llrs[i] = kSure * static_cast<float>(signs[i]);
  return copy;
}

struct ErasureRow {
  int m_first;  // first bit erased in both copies
  int m_count;
  bool m_rebuilt;
};

const ErasureRow kErasureRows[] = {
    {100, 1, true},   {100, 3, true}, {96, 8, true},
    {101, 8, true},   {515, 5, true},  // the end of the data and the checksum's high bits
    {512, 8, true},                    // the whole checksum byte
    {96, 9, false},                    // two bits of the same weight: either could be the one
    {100, 12, false},
};

TEST(RecoverRecordDecision, ErasuresInBothCopiesAreRebuiltWhileTheChecksumTellsThemApart) {
  std::mt19937 random(kSeed + 1);
  for (const ErasureRow& row : kErasureRows) {
    SCOPED_TRACE(testing::Message() << "bits " << row.m_first << " + " << row.m_count);
    const RecordBytes bytes = RandomBytes(random);
    const std::array<int, kCopyBits> signs = TrueSigns(bytes);
    CopySoftBits a = CleanCopy(signs);
    CopySoftBits b = CleanCopy(signs);
    for (int i = row.m_first; i < row.m_first + row.m_count; ++i) {
      a.m_llrs[i] = 0;
      b.m_llrs[i] = 0;
    }
    const RecoveredRecord record = DecideRecord(a, b);
    if (row.m_rebuilt) {
      EXPECT_EQ(record.m_status, RecordStatus::Repaired);
      EXPECT_EQ(record.m_bytes, bytes);
      EXPECT_LT(record.m_pWrong, kAcceptPWrong);
    } else {
      EXPECT_EQ(record.m_status, RecordStatus::Bad);
      EXPECT_GE(record.m_pWrong, 0.3);
    }
  }
}

// Which reading a record is taken from, and what is left when none will do.
struct ReadingRow {
  const char* m_name;
  bool m_aPresent, m_aSynced;
  int m_aWrongBit;  // a bit read wrong as surely as the rest; -1 none
  bool m_bPresent, m_bSynced;
  int m_bWrongBit;
  RecordStatus m_status;
  RecordReading m_reading;
};

const ReadingRow kReadingRows[] = {
    {"both clean: copy A", true, true, -1, true, true, -1, RecordStatus::CopyA,
     RecordReading::CopyA},
    {"A with a sure wrong bit: copy B", true, true, 40, true, true, -1, RecordStatus::CopyB,
     RecordReading::CopyB},
    {"A's mark not found: not read alone", true, false, -1, true, true, -1, RecordStatus::CopyB,
     RecordReading::CopyB},
    {"neither mark found: both added", true, false, -1, true, false, -1, RecordStatus::Combined,
     RecordReading::Combined},
    {"B never reached: copy A", true, true, -1, false, false, -1, RecordStatus::CopyA,
     RecordReading::CopyA},
    {"A alone with its mark not found: bad", true, false, -1, false, false, -1, RecordStatus::Bad,
     RecordReading::CopyA},
    // Where the copies contradict each other the sum knows nothing, and the
    // checksum settles those bits.
    {"sure wrong bits in A and in B: repaired", true, true, 40, true, true, 300,
     RecordStatus::Repaired, RecordReading::Combined},
    {"the same sure wrong bit in both: bad", true, false, 40, true, false, 40, RecordStatus::Bad,
     RecordReading::Combined},
    {"nothing reached: bad", false, false, -1, false, false, -1, RecordStatus::Bad,
     RecordReading::None},
};

TEST(RecoverRecordDecision, ReadingsAreTriedInOrderAndNoneIsTakenOnTrust) {
  std::mt19937 random(kSeed + 2);
  for (const ReadingRow& row : kReadingRows) {
    SCOPED_TRACE(row.m_name);
    RecordBytes bytes = RandomBytes(random);
    // The bits the rows turn (40 and 300) are ones: where the copies
    // contradict each other the sum reads a zero, which must be repaired.
    bytes[40 / kBitsPerByte] |= 0x80 >> (40 % kBitsPerByte);
    bytes[300 / kBitsPerByte] |= 0x80 >> (300 % kBitsPerByte);
    const std::array<int, kCopyBits> signs = TrueSigns(bytes);
    CopySoftBits a = CleanCopy(signs, row.m_aSynced);
    CopySoftBits b = CleanCopy(signs, row.m_bSynced);
    a.m_present = row.m_aPresent;
    b.m_present = row.m_bPresent;
    if (row.m_aWrongBit >= 0) a.m_llrs[row.m_aWrongBit] = -a.m_llrs[row.m_aWrongBit];
    if (row.m_bWrongBit >= 0) b.m_llrs[row.m_bWrongBit] = -b.m_llrs[row.m_bWrongBit];
    const RecoveredRecord record = DecideRecord(a, b);
    EXPECT_EQ(record.m_status, row.m_status);
    EXPECT_EQ(record.m_reading, row.m_reading);
    if (record.IsOk()) {
      EXPECT_EQ(record.m_bytes, bytes);
      EXPECT_EQ(record.m_repairedBits > 0, record.m_status == RecordStatus::Repaired);
    } else {
      EXPECT_GE(record.m_pWrong, kAcceptPWrong);
    }
  }
}

}  // namespace
}  // namespace tavlin::test
