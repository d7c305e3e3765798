// Recover as the program drives it: the sample rates it takes and the message
// for those it refuses; results that do not depend on how the samples are cut
// into blocks; progress and cancel; several files on one recording, a count
// sent two ways, a recording that ends inside a file; and the tape map.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "audio/SampleSource.h"
#include "recover/Recover.h"
#include "recover/TapeChannel.h"
#include "recover/TapeMap.h"
#include "support/MemorySampleSource.h"

namespace tavlin::test {
namespace {

constexpr uint32_t kSeed = 777;
constexpr int kFirstRecords = 3;
constexpr int kSecondRecords = 4;
constexpr int kSilenceCells = 1400;  // about a second between the files

TEST(RecoverRate, RatesOutsideTheRangeAreRefusedWithTheRate) {
  struct Row {
    double m_rate;
    const char* m_message;  // empty: taken
  };
  const Row rows[] = {
      {7999,
       "The recording's sample rate is 7999 Hz; Recover reads recordings of 8000 Hz to "
       "705600 Hz."},
      {8000, ""},
      {16000, ""},
      {22049, ""},
      {22050, ""},
      {44100, ""},
      {705600, ""},
      {1e6,
       "The recording's sample rate is 1e+06 Hz; Recover reads recordings of 8000 Hz to "
       "705600 Hz."},
      {std::nan(""),
       "The recording's sample rate is nan Hz; Recover reads recordings of 8000 "
       "Hz to 705600 Hz."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m_rate);
    const std::vector<float> silence(100, 0.f);
    MemorySampleSource source(silence, row.m_rate);
    RecoveredTape tape;
    const Outcome done = RecoverTape(source, tape);
    EXPECT_EQ(done.IsOk(), std::string(row.m_message).empty());
    EXPECT_EQ(done.Message(), row.m_message);
  }
}

// Two tape files with a second of silence between them, slightly noisy.
class RecoverStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_first = RandomRecords(kFirstRecords, kSeed);
    m_second = RandomRecords(kSecondRecords, kSeed + 1);
    m_firstLayout = m_tape.File(m_first);
    m_tape.m_bits.insert(m_tape.m_bits.end(), kSilenceCells, 0);
    const size_t silenceEnd = m_tape.m_bits.size();
    m_secondLayout = m_tape.File(m_second);
    m_silenceEnd = m_tape.m_bits.size() - (m_secondLayout.End() - m_secondLayout.m_leader);
    m_condition.m_snrDb = 20;
    m_samples = Recording(m_condition);
    ASSERT_EQ(silenceEnd, m_silenceEnd);
    ASSERT_GT(m_secondLayout.m_firstMark, m_firstLayout.End());
  }

  // The sample where a cell begins, on a tape running at `speed`.
  size_t Sample(size_t cell, double speed = 0) const {
    return static_cast<size_t>(
        (m_condition.m_silence * kSampleRate + static_cast<double>(cell * kCellSamples)) /
        (1 + speed));
  }

  // The tape through `condition`, quiet between the files: the zero cells
  // there stand for silence, not for signal.
  std::vector<float> Recording(const TapeCondition& condition) const {
    std::vector<float> samples = Transmit(m_tape, m_firstLayout, condition, kSeed);
    const size_t from = Sample(m_firstLayout.End(), condition.m_speed);
    const size_t to = std::min(samples.size(), Sample(m_silenceEnd, condition.m_speed));
    for (size_t i = from; i < to; ++i) samples[i] *= 0.01f;
    return samples;
  }

  void ExpectBothFiles(const RecoveredTape& tape) {
    ASSERT_EQ(tape.m_files.size(), 2u);
    const std::vector<Record>* expected[] = {&m_first, &m_second};
    for (int f = 0; f < 2; ++f) {
      SCOPED_TRACE(testing::Message() << "file " << f + 1);
      const RecoveredFile& file = tape.m_files[f];
      ASSERT_EQ(file.m_records.size(), expected[f]->size());
      for (size_t r = 0; r < file.m_records.size(); ++r) {
        EXPECT_TRUE(file.m_records[r].IsOk());
        EXPECT_EQ(file.m_records[r].m_bytes, (*expected[f])[r]);
      }
    }
  }

  std::vector<Record> m_first, m_second;
  TapeBits m_tape;
  TapeBits::FileLayout m_firstLayout, m_secondLayout;
  size_t m_silenceEnd = 0;  // the cell where the second file's leader begins
  TapeCondition m_condition;
  std::vector<float> m_samples;
};

TEST_F(RecoverStreamTest, FilesAndRecordsAreFoundWhereTheyLie) {
  MemorySampleSource source(m_samples, kSampleRate);
  RecoveredTape tape;
  ASSERT_TRUE(RecoverTape(source, tape));
  ExpectBothFiles(tape);
  const double cell = 1.0 / kCellsPerSecond;
  EXPECT_NEAR(tape.m_files[0].m_seconds, Sample(m_firstLayout.m_firstMark) / double{kSampleRate},
              cell);
  EXPECT_NEAR(tape.m_files[1].m_seconds, Sample(m_secondLayout.m_firstMark) / double{kSampleRate},
              cell);
  for (int r = 1; r <= kSecondRecords; ++r) {
    EXPECT_NEAR(tape.m_files[1].m_records[r - 1].m_seconds,
                Sample(m_secondLayout.Mark(r, 0)) / double{kSampleRate}, cell);
  }
  EXPECT_NEAR(tape.m_seconds, m_samples.size() / double{kSampleRate}, 1e-9);
}

TEST_F(RecoverStreamTest, BlocksOfAnySizeGiveTheSameResult) {
  MemorySampleSource source(m_samples, kSampleRate);
  RecoveredTape whole;
  ASSERT_TRUE(RecoverTape(source, whole));
  for (const size_t block : {size_t{1}, size_t{37}, size_t{4096}, size_t{100000}}) {
    SCOPED_TRACE(block);
    TapeRecoverer recoverer(kSampleRate);
    for (size_t at = 0; at < m_samples.size(); at += block) {
      recoverer.Push(
          std::span<const float>(m_samples).subspan(at, std::min(block, m_samples.size() - at)));
    }
    recoverer.Finish();
    const RecoveredTape& tape = recoverer.Tape();
    ExpectBothFiles(tape);
    ASSERT_EQ(tape.m_files.size(), whole.m_files.size());
    for (size_t f = 0; f < tape.m_files.size(); ++f) {
      EXPECT_EQ(tape.m_files[f].m_seconds, whole.m_files[f].m_seconds);
      for (size_t r = 0; r < tape.m_files[f].m_records.size(); ++r) {
        EXPECT_EQ(tape.m_files[f].m_records[r].m_pWrong, whole.m_files[f].m_records[r].m_pWrong);
      }
    }
    ASSERT_EQ(tape.m_map.size(), whole.m_map.size());
    for (size_t i = 0; i < tape.m_map.size(); ++i) {
      EXPECT_FLOAT_EQ(tape.m_map[i].m_level, whole.m_map[i].m_level);
      EXPECT_FLOAT_EQ(tape.m_map[i].m_speedPercent, whole.m_map[i].m_speedPercent);
    }
  }
}

// A source that counts what it hands out, with or without a known length.
class CountingSource final : public SampleSource {
 public:
  CountingSource(std::span<const float> samples, bool knownLength)
      : m_inner(samples, kSampleRate),
        m_length(knownLength ? static_cast<int64_t>(samples.size()) : -1) {}
  double SampleRate() const override { return kSampleRate; }
  int64_t Length() const override { return m_length; }
  size_t Read(std::span<float> out) override {
    const size_t n = m_inner.Read(out);
    m_read += n;
    return n;
  }
  size_t m_read = 0;

 private:
  MemorySampleSource m_inner;
  int64_t m_length;
};

TEST_F(RecoverStreamTest, ProgressRisesToOneAndCancelKeepsWhatWasFound) {
  struct Row {
    const char* m_name;
    bool m_knownLength;
    double m_cancelAt;  // fraction of the samples read at which to cancel; > 1 never
  };
  const Row rows[] = {
      {"to the end", true, 2},
      {"length unknown", false, 2},
      {"cancelled between the files", true, 0.5},
  };
  const double between = (Sample(m_firstLayout.End()) + kSilenceCells * kCellSamples / 2.0) /
                         static_cast<double>(m_samples.size());
  ASSERT_GT(between, 0.45);  // the first file is over by half way
  ASSERT_LT(between, 0.6);   // and the second not yet begun
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m_name);
    CountingSource source(m_samples, row.m_knownLength);
    std::vector<double> fractions;
    RecoveredTape tape;
    const Outcome done = RecoverTape(source, tape, [&](double fraction) {
      fractions.push_back(fraction);
      return static_cast<double>(source.m_read) < row.m_cancelAt * m_samples.size();
    });
    ASSERT_TRUE(done);
    // Often enough for a bar, not once a sample.
    EXPECT_GE(fractions.size(), 5u * row.m_cancelAt);
    EXPECT_LE(fractions.size(), m_samples.size() / 10000);
    if (row.m_cancelAt > 1) {
      EXPECT_FALSE(tape.m_cancelled);
      EXPECT_EQ(source.m_read, m_samples.size());
      EXPECT_EQ(fractions.back(), 1.0);
      for (size_t k = 0; k + 1 < fractions.size(); ++k) {
        if (row.m_knownLength) {
          EXPECT_LE(fractions[k], fractions[k + 1]);
        } else {
          EXPECT_EQ(fractions[k], -1.0);
        }
      }
      ExpectBothFiles(tape);
    } else {
      EXPECT_TRUE(tape.m_cancelled);
      EXPECT_LT(source.m_read, m_samples.size() * 3 / 4);
      ASSERT_EQ(tape.m_files.size(), 1u);
      EXPECT_EQ(tape.m_files[0].OkCount(), kFirstRecords);
    }
  }
}

TEST_F(RecoverStreamTest, TheTapeMapShowsLevelAndSpeedAlongTheTape) {
  TapeCondition slow = m_condition;
  slow.m_speed = -0.08;
  const std::vector<float> samples = Recording(slow);
  MemorySampleSource source(samples, kSampleRate);
  RecoveredTape tape;
  ASSERT_TRUE(RecoverTape(source, tape));
  ASSERT_EQ(tape.m_mapStepSeconds, 1.0);
  ASSERT_EQ(tape.m_map.size(), static_cast<size_t>(std::ceil(tape.m_seconds)));
  // Well inside the first file: its data, followed all the way at 8 % slow.
  const TapeMapPoint& data = tape.m_map[static_cast<size_t>(tape.m_files[0].m_seconds) + 1];
  EXPECT_NEAR(data.m_speedPercent, -8.0, 0.3);
  EXPECT_GT(data.m_followed, 0.95f);
  EXPECT_GT(data.m_level, 0.3f);
  EXPECT_NEAR(tape.m_files[0].m_speedPercent, -8.0, 0.3);
  // The middle of the silence between the files.
  const double quiet =
      (Sample(m_firstLayout.End(), slow.m_speed) + Sample(m_silenceEnd, slow.m_speed)) / 2.0 /
      kSampleRate;
  EXPECT_LT(tape.m_map[static_cast<size_t>(quiet)].m_level, data.m_level / 10);
}

TEST(RecoverTapeMap, StaysWithinItsPointsHoweverLongTheRecording) {
  constexpr double kRate = 1000;  // a point a second, 1000 samples each
  TapeMapBuilder map(kRate);
  const std::vector<float> level(1000, 0.5f);
  // Three hours: the step doubles until the map fits.
  for (int second = 0; second < 3 * 3600; ++second) {
    map.AddLevel(second * 1000, level.data(), level.size());
    map.AddCell(second * 1000.0, 1000.0, second < 3600 ? -2.0 : 4.0);
  }
  RecoveredTape tape;
  map.Fill(tape);
  EXPECT_LE(tape.m_map.size(), static_cast<size_t>(kTapeMapPoints));
  EXPECT_EQ(tape.m_mapStepSeconds, 8.0);  // 10800 s in 2048 points: 8 s a point
  EXPECT_EQ(tape.m_map.size(), 1350u);
  EXPECT_FLOAT_EQ(tape.m_map.front().m_level, 0.5f);
  EXPECT_FLOAT_EQ(tape.m_map.front().m_speedPercent, -2.0f);
  EXPECT_FLOAT_EQ(tape.m_map.back().m_speedPercent, 4.0f);
  EXPECT_FLOAT_EQ(tape.m_map.back().m_followed, 1.0f);
}

// Files whose count or end is not what the tape should carry.
struct FileRow {
  const char* m_name;
  int m_firstCount;  // the first copy of the count; -1 the number of records
  bool m_cut;        // the recording stops in copy A of the fourth record
  int m_found;       // records the file is found to hold
  bool m_countAgreed;
  int m_good;  // records that come back good
};

TEST(RecoverFiles, CountsThatDisagreeAndRecordingsThatStopShort) {
  constexpr int kRecords = 5;
  const FileRow rows[] = {
      {"whole", -1, false, kRecords, true, kRecords},
      // The records themselves show how many there are.
      {"count copies disagree", 200, false, kRecords, false, kRecords},
      // The count stands; what was never read stays bad.
      {"recording stops inside the file", -1, true, kRecords, true, 3},
  };
  for (const FileRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    const std::vector<Record> records = RandomRecords(kRecords, kSeed + 5);
    TapeBits tape;
    const TapeBits::FileLayout layout = tape.File(records, -1, row.m_firstCount);
    TapeCondition condition;
    condition.m_snrDb = 20;
    std::vector<float> samples = Transmit(tape, layout, condition, kSeed);
    if (row.m_cut) {
      const size_t silence = static_cast<size_t>(condition.m_silence * kSampleRate);
      samples.resize(silence + (layout.DataBit(4, 0, 10, 0)) * kCellSamples);
    }
    MemorySampleSource source(samples, kSampleRate);
    RecoveredTape found;
    ASSERT_TRUE(RecoverTape(source, found));
    ASSERT_EQ(found.m_files.size(), 1u);
    const RecoveredFile& file = found.m_files[0];
    if (row.m_countAgreed) {
      EXPECT_EQ(file.m_announced, kRecords);
    }
    EXPECT_EQ(file.m_countAgreed, row.m_countAgreed);
    ASSERT_EQ(file.m_records.size(), static_cast<size_t>(row.m_found));
    EXPECT_EQ(file.OkCount(), row.m_good);
    for (int r = 0; r < row.m_good; ++r) EXPECT_EQ(file.m_records[r].m_bytes, records[r]);
    for (size_t r = row.m_good; r < file.m_records.size(); ++r) {
      EXPECT_FALSE(file.m_records[r].IsOk());
    }
  }
}

}  // namespace
}  // namespace tavlin::test
