// Recover at the low rates of telephones and voice recorders: a tape made at
// the computer's rate is resampled (libsoxr, as any converter would) to 8000,
// 11025 and 16000 Hz, and every record must come back, found where it lies on
// the recording.
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <vector>

#include "recover/Recover.h"
#include "recover/Resampled.h"
#include "recover/TapeChannel.h"
#include "support/MemorySampleSource.h"

namespace tavlin::test {

namespace {

constexpr int kRecords = 8;
constexpr uint32_t kSeed = 1201;

RecoveredTape RecoverAt(const std::vector<float>& samples, double rate) {
  MemorySampleSource source(samples, rate);
  RecoveredTape tape;
  const Outcome done = RecoverTape(source, tape);
  EXPECT_TRUE(done) << done.Message();
  return tape;
}

TEST(RecoverLowRates, EveryRecordComesBackResampledToATelephonesRate) {
  struct Row {
    const char* m_name;
    double m_snrDb;
    double m_speed;
  };
  const Row rows[] = {
      {"clean", kNoNoise, 0},
      {"12 dB, 4 % slow", 12, -0.04},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m_name);
    const std::vector<Record> records = RandomRecords(kRecords, kSeed);
    TapeBits tape;
    const TapeBits::FileLayout layout = tape.File(records);
    TapeCondition condition;
    condition.m_snrDb = row.m_snrDb;
    condition.m_speed = row.m_speed;
    const std::vector<float> recording = Transmit(tape, layout, condition, kSeed);
    const RecoveredTape atOwnRate = RecoverAt(recording, kSampleRate);
    ASSERT_EQ(atOwnRate.m_files.size(), 1u);
    for (const double rate : {8000.0, 11025.0, 16000.0}) {
      SCOPED_TRACE(rate);
      const RecoveredTape found = RecoverAt(Resampled(recording, kSampleRate, rate), rate);
      EXPECT_EQ(found.m_sampleRate, rate);
      // The whole recording was read: its length in seconds is kept.
      EXPECT_NEAR(found.m_seconds, atOwnRate.m_seconds, 0.01);
      ASSERT_EQ(found.m_files.size(), 1u);
      const RecoveredFile& file = found.m_files[0];
      EXPECT_EQ(file.m_announced, kRecords);
      ASSERT_EQ(file.m_records.size(), static_cast<size_t>(kRecords));
      for (int r = 0; r < kRecords; ++r) {
        SCOPED_TRACE(testing::Message() << "record " << r + 1);
        EXPECT_TRUE(file.m_records[r].IsOk());
        EXPECT_EQ(file.m_records[r].m_bytes, records[r]);
        // Found where it lies: a cell is 0.7 ms.
        EXPECT_NEAR(file.m_records[r].m_seconds, atOwnRate.m_files[0].m_records[r].m_seconds,
                    0.002);
      }
    }
  }
}

// Fed in pieces of any size, as a live capture feeds it, the resampled
// recording gives what it gives read at once.
TEST(RecoverLowRates, PiecesOfAnySizeGiveTheSameTape) {
  const std::vector<Record> records = RandomRecords(3, kSeed + 1);
  TapeBits tape;
  const TapeBits::FileLayout layout = tape.File(records);
  TapeCondition condition;
  condition.m_snrDb = 15;
  const std::vector<float> recording =
      Resampled(Transmit(tape, layout, condition, kSeed), kSampleRate, 8000);
  const RecoveredTape whole = RecoverAt(recording, 8000);
  TapeRecoverer recoverer(8000);
  std::span<const float> left(recording);
  for (size_t piece = 1; !left.empty(); piece = piece * 3 % 997 + 1) {
    const size_t n = std::min(piece, left.size());
    recoverer.Push(left.first(n));
    recoverer.Push({});  // nothing, and the resampler is not drained by it
    left = left.subspan(n);
  }
  recoverer.Finish();
  const RecoveredTape pieces = recoverer.TakeTape();
  ASSERT_EQ(pieces.m_files.size(), whole.m_files.size());
  ASSERT_EQ(pieces.m_files.size(), 1u);
  ASSERT_EQ(pieces.m_files[0].m_records.size(), whole.m_files[0].m_records.size());
  for (size_t r = 0; r < whole.m_files[0].m_records.size(); ++r) {
    EXPECT_EQ(pieces.m_files[0].m_records[r].m_bytes, whole.m_files[0].m_records[r].m_bytes);
    EXPECT_EQ(pieces.m_files[0].m_records[r].m_status, whole.m_files[0].m_records[r].m_status);
    EXPECT_TRUE(pieces.m_files[0].m_records[r].IsOk());
  }
  EXPECT_DOUBLE_EQ(pieces.m_seconds, whole.m_seconds);
}

}  // namespace
}  // namespace tavlin::test
