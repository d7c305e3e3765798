// Recover through the tape channel: a tape file of random records is
// synthesised and passed through one condition at a time -- noise, filters,
// speed error, wow and flutter, dropouts, clipping, DC, polarity, other sample
// rates -- and every record must come back, byte for byte. A ladder of harder
// conditions shows where recovery gives out; on no rung may a wrong record be
// called good.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "audio/SampleSource.h"
#include "recover/Recover.h"
#include "recover/StartOnChannel.h"
#include "recover/TapeChannel.h"
#include "support/MemorySampleSource.h"

namespace tavlin::test {
namespace {

constexpr int kRecords = 6;
constexpr int kDamagedRecord = 3;  // where the dropouts are put
constexpr uint32_t kSeed = 4099;

// What a row's dropouts leave of the record they hit.
enum class Hit {
  None,       // no dropout
  NotCleanA,  // copy A is damaged: the record does not come clean from it
  Rebuilt,    // both copies are damaged at the same place: the checksum rebuilds the bits
};

struct ChannelRow {
  TapeCondition m_condition;
  Hit m_hit = Hit::None;
};

TapeCondition Named(const char* name) {
  TapeCondition condition;
  condition.m_name = name;
  return condition;
}

std::vector<ChannelRow> ChannelRows() {
  std::vector<ChannelRow> rows;
  auto add = [&rows](TapeCondition condition, Hit hit = Hit::None) {
    rows.push_back({std::move(condition), hit});
  };
  add(Named("clean"));
  TapeCondition c = Named("white noise, 12 dB SNR");
  c.m_snrDb = 12;
  add(c);
  c = Named("band-pass 300-3000 Hz, 12 dB SNR, 2 % slow");
  c.m_bandLowHz = 300;
  c.m_bandHighHz = 3000;
  c.m_snrDb = 12;
  c.m_speed = -0.02;
  add(c);
  for (const double speed : {0.08, -0.08, -0.12}) {
    c = Named(speed > 0 ? "8 % fast" : speed > -0.1 ? "8 % slow" : "12 % slow");
    c.m_speed = speed;
    add(c);
  }
  c = Named("wow and flutter, 2 % peak");
  c.m_wow = 0.014;
  c.m_flutter = 0.006;
  add(c);
  c = Named("high-pass 1 kHz, as an AC-coupled capture");
  c.m_highPassHz = 1000;
  add(c);
  c = Named("polarity inverted");
  c.m_inverted = true;
  add(c);
  c = Named("clipped: four times full scale");
  c.m_clipGain = 4;
  add(c);
  c = Named("DC shift of 0.3");
  c.m_dc = 0.3;
  add(c);
  c = Named("3 ms dropout in copy A");
  c.m_dropouts = {{kDamagedRecord, 0, 200, 3.0}};
  add(c, Hit::NotCleanA);
  c = Named("2 ms dropout at the same place in both copies");
  c.m_dropouts = {{kDamagedRecord, 0, 200, 2.0}, {kDamagedRecord, 1, 200, 2.0}};
  add(c, Hit::Rebuilt);
  c = Named("22050 Hz, 12 dB SNR");
  c.m_rate = 22050;
  c.m_snrDb = 12;
  add(c);
  c = Named("48000 Hz, high-pass 1 kHz");
  c.m_rate = 48000;
  c.m_highPassHz = 1000;
  add(c);
  c = Named("96000 Hz, 8 % slow");
  c.m_rate = 96000;
  c.m_speed = -0.08;
  add(c);
  c = Named("the computer's own pulse shape, 12 dB SNR");
  c.m_table = WaveTableId::Natural;
  c.m_snrDb = 12;
  add(c);
  return rows;
}

class RecoverChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_records = RandomRecords(kRecords, kSeed);
    m_layout = m_tape.File(m_records);
    ASSERT_EQ(m_layout.m_copyGap.size(), static_cast<size_t>(kRecords + 1));
    ASSERT_EQ(m_tape.m_bits.size(), m_layout.End());
    // The records differ, so a record read from the wrong place shows.
    for (int r = 1; r < kRecords; ++r) ASSERT_NE(m_records[r], m_records[r - 1]);
  }

  RecoveredTape Recover(const TapeCondition& condition, uint32_t seed = kSeed) {
    const std::vector<float> recording = Transmit(m_tape, m_layout, condition, seed);
    MemorySampleSource source(recording, condition.m_rate);
    RecoveredTape tape;
    const Outcome done = RecoverTape(source, tape);
    EXPECT_TRUE(done) << done.Message();
    return tape;
  }

  std::vector<Record> m_records;
  TapeBits m_tape;
  TapeBits::FileLayout m_layout;
};

TEST_F(RecoverChannelTest, EveryRecordComesBackThroughEveryCondition) {
  for (const ChannelRow& row : ChannelRows()) {
    SCOPED_TRACE(row.m_condition.m_name);
    const RecoveredTape tape = Recover(row.m_condition);
    ASSERT_EQ(tape.m_files.size(), 1u);
    const RecoveredFile& file = tape.m_files[0];
    EXPECT_EQ(file.m_announced, kRecords);
    EXPECT_TRUE(file.m_countAgreed);
    ASSERT_EQ(file.m_records.size(), static_cast<size_t>(kRecords));
    for (int r = 0; r < kRecords; ++r) {
      SCOPED_TRACE(testing::Message() << "record " << r + 1);
      EXPECT_TRUE(file.m_records[r].IsOk());
      EXPECT_EQ(file.m_records[r].m_bytes, m_records[r]);
    }
    const RecoveredRecord& hit = file.m_records[kDamagedRecord - 1];
    if (row.m_hit == Hit::NotCleanA) {
      EXPECT_NE(hit.m_status, RecordStatus::CopyA);
    }
    if (row.m_hit == Hit::Rebuilt) {
      EXPECT_EQ(hit.m_status, RecordStatus::Repaired);
    }
  }
}

// Damage placed anew for every seed (clicks, dips), on a file of `records`.
using Placement = void (*)(TapeCondition&, std::mt19937&, int records);

struct LadderRung {
  TapeCondition m_condition;
  int m_least;  // records (of kLadderRecords x kLadderSeeds) that must come back
  Placement m_place = nullptr;
  bool m_atLeastStart = false;  // and no fewer than Start reads from the same recordings
};

void TwoClicksInCopyA(TapeCondition& c, std::mt19937& random, int records) {
  AddTwoClicksInCopyA(c, random, records);
}
template <int kPercent, int kShortestMs, int kLongestMs>
void SamePlaceDips(TapeCondition& c, std::mt19937& random, int records) {
  AddSamePlaceDips(c, random, records, kPercent / 100.0, kShortestMs, kLongestMs);
}

constexpr int kLadderRecords = 10;
constexpr int kLadderSeeds = 2;
constexpr int kLadderTotal = kLadderRecords * kLadderSeeds;

std::vector<LadderRung> LadderRungs() {
  std::vector<LadderRung> rungs;
  auto add = [&rungs](TapeCondition condition, int least, Placement place = nullptr,
                      bool atLeastStart = false) {
    rungs.push_back({std::move(condition), least, place, atLeastStart});
  };
  TapeCondition c;
  for (const double snr : {0.0, -2.0, -4.0, -5.0, -6.0}) {
    c = Named(snr == 0    ? "white noise, 0 dB"
              : snr == -2 ? "white noise, -2 dB"
              : snr == -4 ? "white noise, -4 dB"
              : snr == -5 ? "white noise, -5 dB"
                          : "white noise, -6 dB");
    c.m_snrDb = snr;
    // Copies are read from their cell polarities: noise turns a polarity
    // and both bits beside it, which the checksum tells apart.
    add(c, snr >= -2 ? kLadderTotal : snr >= -5 ? kLadderTotal * 3 / 4 : kLadderTotal / 2);
  }
  c = Named("pink noise, 0 dB");
  c.m_pinkSnrDb = 0;
  add(c, kLadderTotal * 9 / 10);
  // A telephone's or voice recorder's rate: resampled before it is followed.
  for (const double rate : {8000.0, 16000.0}) {
    c = Named(rate < 10000 ? "8000 Hz, 6 dB, 4 % slow" : "16000 Hz, 6 dB, 4 % slow");
    c.m_rate = rate;
    c.m_snrDb = 6;
    c.m_speed = -0.04;
    add(c, kLadderTotal);
  }
  for (const double snr : {6.0, 4.0}) {
    c = Named(snr > 5 ? "band-pass 300-3000 Hz, 6 dB" : "band-pass 300-3000 Hz, 4 dB");
    c.m_bandLowHz = 300;
    c.m_bandHighHz = 3000;
    c.m_snrDb = snr;
    add(c, kLadderTotal);
  }
  for (const double speed : {0.25, 0.15, -0.15, -0.18, -0.2}) {
    c = Named(speed > 0.2     ? "25 % fast"
              : speed > 0     ? "15 % fast"
              : speed > -0.16 ? "15 % slow"
              : speed > -0.19 ? "18 % slow"
                              : "20 % slow: beyond the leader search");
    c.m_speed = speed;
    add(c, speed > -0.19 ? kLadderTotal : 0);
  }
  for (const double peak : {0.04, 0.05}) {
    c = Named(peak < 0.045 ? "wow and flutter, 4 % peak" : "wow and flutter, 5 % peak");
    c.m_wow = 0.7 * peak;
    c.m_flutter = 0.3 * peak;
    add(c, kLadderTotal);
  }
  c = Named("flutter alone, 3 % at 9 Hz");
  c.m_flutter = 0.03;
  add(c, kLadderTotal);
  for (const double hz : {2000.0, 3000.0}) {
    c = Named(hz < 2500 ? "high-pass 2 kHz" : "high-pass 3 kHz");
    c.m_highPassHz = hz;
    add(c, kLadderTotal);
  }
  c = Named("high-pass 1 kHz, 6 dB");
  c.m_highPassHz = 1000;
  c.m_snrDb = 6;
  add(c, kLadderTotal);
  c = Named("5 ms dropout in both copies");
  c.m_dropouts = {{kDamagedRecord, 0, 200, 5.0}, {kDamagedRecord, 1, 200, 5.0}};
  add(c, kLadderTotal - kLadderSeeds);
  // 11 cells: more than the checksum can rebuild, but the filters' tails
  // leave a little of the bits at its edges.
  c = Named("8 ms dropout in both copies");
  c.m_dropouts = {{kDamagedRecord, 0, 200, 8.0}, {kDamagedRecord, 1, 200, 8.0}};
  add(c, kLadderTotal - 2 * kLadderSeeds);
  c = Named("10 ms dropout in copy A");
  c.m_dropouts = {{kDamagedRecord, 0, 200, 10.0}};
  add(c, kLadderTotal);
  // Longer than the silence that ends a stretch: the file goes on after it.
  c = Named("150 ms dropout in copy A");
  c.m_dropouts = {{kDamagedRecord, 0, 200, 150.0}};
  add(c, kLadderTotal);
  c = Named("150 ms dropout in both copies: that record is lost");
  c.m_dropouts = {{kDamagedRecord, 0, 200, 150.0}, {kDamagedRecord, 1, 200, 150.0}};
  add(c, kLadderTotal - kLadderSeeds);
  c = Named("a worn chain: high-pass 1 kHz, band-pass, 2 % wow, 6 dB, 4 % slow");
  c.m_highPassHz = 1000;
  c.m_bandLowHz = 300;
  c.m_bandHighHz = 3000;
  c.m_wow = 0.014;
  c.m_flutter = 0.006;
  c.m_snrDb = 6;
  c.m_speed = -0.04;
  add(c, kLadderTotal);

  // A ground loop between deck and computer: the mains and its harmonics.
  for (const double hz : {50.0, 60.0}) {
    for (const double db : {-10.0, -3.0}) {
      c = Named(
          hz < 55
              ? (db < -5 ? "hum 50 Hz with harmonics, -10 dB" : "hum 50 Hz with harmonics, -3 dB")
              : (db < -5 ? "hum 60 Hz with harmonics, -10 dB" : "hum 60 Hz with harmonics, -3 dB"));
      c.m_humHz = hz;
      c.m_humDb = db;
      add(c, db < -5 ? kLadderTotal : kLadderTotal * 9 / 10);
    }
  }
  // As strong as the signal: the harmonics the front end leaves move the
  // leader's rising and falling crossings opposite ways.
  for (const double hz : {50.0, 60.0}) {
    c = Named(hz < 55 ? "hum 50 Hz with harmonics, 0 dB" : "hum 60 Hz with harmonics, 0 dB");
    c.m_humHz = hz;
    c.m_humDb = 0;
    add(c, kLadderTotal * 9 / 10);
  }
  // Hum beside everything else a worn chain does: the canceller takes it out
  // ahead of the leader search.
  c = Named("3 % wow, high-pass 800 Hz, hum -6 dB, clicks, 10 dB");
  c.m_snrDb = 10;
  c.m_wow = 0.02;
  c.m_flutter = 0.01;
  c.m_highPassHz = 800;
  c.m_humDb = -6;
  c.m_clicksPerSecond = 1;
  add(c, kLadderTotal / 2);
  // Impulses: never a wrong record called good.
  c = Named("two clicks at twice the peak in copy A of every record");
  add(c, kLadderTotal - kLadderSeeds, TwoClicksInCopyA);
  c = Named("clicks, 3 a second, 20 dB");
  c.m_clicksPerSecond = 3;
  c.m_snrDb = 20;
  add(c, kLadderTotal - kLadderSeeds);
  c = Named("an automatic level control pumping after clicks, 20 dB");
  c.m_clicksPerSecond = 1;
  c.m_agcReleaseMs = 300;
  c.m_snrDb = 20;
  // The control flattens the clicks to the signal's level, where they are
  // not told from it: their records are not vouched for.
  add(c, kLadderTotal / 2);
  // A low but clean signal is still signal.
  c = Named("dips to 20 % in both copies at the same place, 10-25 ms, 20 dB");
  c.m_snrDb = 20;
  add(c, kLadderTotal - kLadderSeeds, SamePlaceDips<20, 10, 25>, true);
  c = Named("dips to 50 % in both copies at the same place, 25 ms");
  add(c, kLadderTotal, SamePlaceDips<50, 25, 25>, true);
  // Faint leader-like tones before the leader, with noise about as faint.
  c = Named("print-through of the leader at -36 dB, 35 dB");
  c.m_silence = 2.5;
  c.m_printDb = -36;
  c.m_snrDb = 35;
  add(c, kLadderTotal, nullptr, true);
  c = Named("a 0.3 s tone at -40 dB ending 0.2 s before the leader, 40 dB");
  c.m_silence = 1;
  c.m_toneDb = -40;
  c.m_snrDb = 40;
  add(c, kLadderTotal, nullptr, true);
  c = Named("DC drifting by 0.3, 20 dB");
  c.m_dcDrift = 0.3;
  c.m_snrDb = 20;
  add(c, kLadderTotal);
  c = Named("clipped one-sided at 40 % of the peak, 20 dB");
  c.m_clipTop = 0.4;
  c.m_snrDb = 20;
  add(c, kLadderTotal);
  // Phase distortion beyond what the equaliser models.
  c = Named("four all-pass sections, 0.6-2.4 kHz: beyond the equaliser");
  c.m_allPassHz = {600, 1000, 1600, 2400};
  add(c, 0);
  return rungs;
}

TEST(RecoverChannelLadder, HarderConditionsNeverYieldAWrongGoodRecord) {
  for (const LadderRung& rung : LadderRungs()) {
    SCOPED_TRACE(rung.m_condition.m_name);
    int good = 0, bad = 0, wrong = 0, start = 0;
    for (int seed = 0; seed < kLadderSeeds; ++seed) {
      const std::vector<Record> records = RandomRecords(kLadderRecords, kSeed + 17 * seed);
      TapeBits tape;
      const TapeBits::FileLayout layout = tape.File(records);
      TapeCondition condition = rung.m_condition;
      std::mt19937 random(kSeed + 31 * seed);
      if (rung.m_place != nullptr) rung.m_place(condition, random, kLadderRecords);
      const std::vector<float> recording = Transmit(tape, layout, condition, kSeed + seed);
      if (rung.m_atLeastStart) start += StartRight(recording, records);
      MemorySampleSource source(recording, rung.m_condition.m_rate);
      RecoveredTape found;
      ASSERT_TRUE(RecoverTape(source, found));
      // The file this tape holds is the one announcing its record count; any
      // other "file" is noise, and none of its records may pass as good.
      for (const RecoveredFile& file : found.m_files) {
        const bool ours = file.m_announced == kLadderRecords && file.m_countAgreed;
        for (size_t r = 0; r < file.m_records.size(); ++r) {
          const RecoveredRecord& record = file.m_records[r];
          if (!record.IsOk()) continue;
          if (ours && r < records.size() && record.m_bytes == records[r]) {
            ++good;
          } else {
            ++wrong;
          }
        }
        if (ours) bad += static_cast<int>(file.m_records.size()) - file.OkCount();
      }
    }
    std::printf("[ ladder   ] %-68s %2d of %d good, %2d bad", rung.m_condition.m_name, good,
                kLadderTotal, bad);
    if (rung.m_atLeastStart) std::printf(", Start %2d", start);
    std::printf("\n");
    EXPECT_EQ(wrong, 0);
    EXPECT_GE(good, rung.m_least);
    if (rung.m_atLeastStart) {
      EXPECT_GE(good, start);
    }
  }
}

}  // namespace
}  // namespace tavlin::test

namespace tavlin::test {
namespace {

// Right records are called right: a clean tape is read from copy A alone,
// however far off its speed, and a worn one with every record good.
TEST(RecoverChannelVerdicts, CleanTapesComeFromCopyAAndWornOnesAreVouchedFor) {
  struct Row {
    TapeCondition m_condition;
    bool m_fromCopyA;  // every record from copy A as read; else every record good
  };
  std::vector<Row> rows;
  TapeCondition c = Named("clean, 11 % slow");
  c.m_speed = -0.11;
  rows.push_back({c, true});
  c = Named("clean, 8 % fast, 48000 Hz");
  c.m_speed = 0.08;
  c.m_rate = 48000;
  rows.push_back({c, true});
  c = Named("mildly worn: 1 % wow, 20 dB, hum -20 dB");
  c.m_wow = 0.01;
  c.m_snrDb = 20;
  c.m_humDb = -20;
  rows.push_back({c, true});
  c = Named("worn: low-pass 2.5 kHz, 8 dB, 3 % slow, 20 ms dips to 30 % twice a second");
  c.m_bandHighHz = 2500;
  c.m_snrDb = 8;
  c.m_speed = -0.03;
  c.m_dipsPerSecond = 2;
  c.m_dipMs = 20;
  c.m_dipLevel = 0.3;
  rows.push_back({c, false});
  constexpr int kRecordsHere = 12;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m_condition.m_name);
    const std::vector<Record> records = RandomRecords(kRecordsHere, kSeed + 3);
    TapeBits tape;
    const TapeBits::FileLayout layout = tape.File(records);
    const std::vector<float> recording = Transmit(tape, layout, row.m_condition, kSeed + 3);
    MemorySampleSource source(recording, row.m_condition.m_rate);
    RecoveredTape found;
    ASSERT_TRUE(RecoverTape(source, found));
    ASSERT_EQ(found.m_files.size(), 1u);
    const RecoveredFile& file = found.m_files[0];
    ASSERT_EQ(file.m_records.size(), static_cast<size_t>(kRecordsHere));
    for (int r = 0; r < kRecordsHere; ++r) {
      SCOPED_TRACE(testing::Message() << "record " << r + 1);
      EXPECT_TRUE(file.m_records[r].IsOk());
      EXPECT_EQ(file.m_records[r].m_bytes, records[r]);
      if (row.m_fromCopyA) {
        EXPECT_EQ(file.m_records[r].m_status, RecordStatus::CopyA);
      }
    }
  }
}

}  // namespace
}  // namespace tavlin::test
