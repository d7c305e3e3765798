// The tape block decoder fed bit by bit: data marks, the search limit and its
// retry, the byte stream, checksums, and the debug capture rules the tape
// layer keeps during a conversion.
#include <gtest/gtest.h>

#include "TapeRecording.h"
#include "debug/Capture.h"
#include "session/Conversion.h"
#include "tape/TapeDecoder.h"

namespace tavlin::test {
namespace {

constexpr int64_t kReadPosition = 1000;  // where the recording is "read" while bits arrive

class TapeLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_session->m_settings.m_skipTime = 0;
    m_session->m_run.m_wavPath = "tape.wav";
    m_wav.OpenMemory(m_samples);
    m_wav.Seek(kReadPosition);
    m_session->m_tape.StartFile();
  }

  // As the recogniser hands each bit to the run.
  void Bit(int bit) { m_run.Deliver(bit ? BitDecision::One : BitDecision::Zero); }
  void Bits(int count, int bit) {
    for (int i = 0; i < count; ++i) Bit(bit);
  }
  void Byte(int value) {
    for (int i = 7; i >= 0; --i) Bit((value >> i) & 1);
  }
  // The first data mark and the two copies of the count.
  void Header(int count, int firstCount) {
    Bits(16, 0);
    Byte(0xFF);
    Byte(firstCount);
    Byte(count);
  }
  void Header(int count) { Header(count, count); }
  // One copy of a record: the gap, the mark, the data and the checksum
  // (wrong when `bad`).
  void Copy(const Record& record, bool bad = false) {
    Bits(64, 0);
    Byte(0xFF);
    for (uint8_t byte : record) Byte(byte);
    Byte(Checksum(record) ^ (bad ? 1 : 0));
  }

  const TapeBlockState& Block() const { return m_session->m_tape.m_block; }
  const DebugCapture& Capture() const { return m_session->m_capture; }

  std::unique_ptr<Session> m_session = CreateSession();
  RunHost m_host;
  std::vector<uint8_t> m_samples = std::vector<uint8_t>(4000, 128);
  WavReader m_wav;
  ConversionRun m_run{*m_session, m_host, m_wav};
};

TEST_F(TapeLayerTest, EightOneBitsAfterTheLastZeroAreADataMark) {
  Bits(10, 0);
  Bits(7, 1);
  Bit(0);  // a zero among the eight starts the count again
  EXPECT_FALSE(Block().m_markFound);
  Bits(8, 1);
  EXPECT_TRUE(Block().m_markFound);
  EXPECT_EQ(m_session->m_log.Text(), "Reading Qty of Records.\r\n");
  EXPECT_EQ(m_session->m_tape.m_byteStream[1], 255);  // the mark is the stream's first byte
  EXPECT_EQ(Block().m_byteStreamIndex, 2);
}

// After the count, a search that finds no mark in 100 bits is reported once
// and read again from 256 bytes after it began; the report's form depends on
// the bit that ended it.
TEST_F(TapeLayerTest, HundredBitsWithoutAMarkAreRetried) {
  struct Case {
    int m_lastBit;
    const char* m_report;
  };
  for (const Case& c :
       {Case{0, "\r\nBad Datamark @ 1000\r\n"}, Case{1, "Bad Datamark @ 1000\r\n"}}) {
    SetUp();
    m_session->m_log.Clear();
    Header(2);
    const std::string before = m_session->m_log.Text();
    EXPECT_EQ(Block().m_searchStart, kReadPosition);
    Bits(99, 0);
    EXPECT_EQ(m_session->m_log.Text(), before);  // 99 bits: nothing yet
    Bit(c.m_lastBit);
    EXPECT_EQ(m_session->m_log.Text(), before + c.m_report);
    EXPECT_EQ(m_wav.Position(), kReadPosition + 256);
    EXPECT_EQ(Block().m_searchBits, 0);
    EXPECT_EQ(m_session->m_decoder.m_markAttempt, 1);
    EXPECT_EQ(Block().m_searchStart, kReadPosition);  // every retry starts at the same place
  }
}

// A recording may run to 4 GiB: positions past 2^31 are reported, noted and
// sought back to as they are.
TEST_F(TapeLayerTest, PositionsPastTwoGibibytesAreKept) {
  constexpr int64_t kFar = (int64_t{1} << 31) + 1000;
  m_wav.Seek(kFar);
  m_session->m_log.Clear();
  Header(2);
  EXPECT_EQ(Block().m_searchStart, kFar);
  Bits(100, 0);
  EXPECT_NE(m_session->m_log.Text().find("Bad Datamark @ 2147484648\r\n"), std::string::npos);
  EXPECT_EQ(m_wav.Position(), kFar + 256);
  m_wav.Seek(kFar + 5000);
  Copy(PatternRecord(1));
  EXPECT_EQ(Capture().m_copyAFilePos[1], kFar + 5000);
}

TEST_F(TapeLayerTest, SearchBeforeTheCountHasNoLimit) {
  Bits(300, 0);
  EXPECT_EQ(m_session->m_log.Text(), "");
  EXPECT_EQ(m_wav.Position(), kReadPosition);
  EXPECT_EQ(m_session->m_decoder.m_markAttempt, 0);
}

TEST_F(TapeLayerTest, MarkAfterFailedSearchesSaysWhichAttempt) {
  Header(1);
  Bits(200, 0);  // two failed searches
  m_session->m_log.Clear();
  Bits(8, 1);
  EXPECT_EQ(m_session->m_log.Text(), "Datamark attempt 2 OK \r\n\r\nRec #1 copy A. ");
  EXPECT_EQ(Block().m_searchStart, 0);
}

// A one bit that completes a copy's checksum is already the first bit of the
// search that follows; a zero bit there is not counted.
TEST_F(TapeLayerTest, LastChecksumBitStartsTheNextSearchOnlyWhenItIsAOne) {
  for (int lastBit : {0, 1}) {
    SetUp();
    Record record = PatternRecord(1);
    if ((Checksum(record) & 1) != lastBit) record[0] ^= 1;
    Header(2);
    Copy(record);
    EXPECT_FALSE(Block().m_markFound);
    EXPECT_EQ(Block().m_searchBits, lastBit);
  }
}

TEST_F(TapeLayerTest, ByteStreamHoldsEveryByteInOrder) {
  const Record r1 = PatternRecord(1);
  const Record r2 = PatternRecord(2);
  Header(3);
  Copy(r1);
  Copy(r1);
  Copy(r2, /*bad=*/true);
  Copy(r2);
  const auto& stream = m_session->m_tape.m_byteStream;
  EXPECT_EQ(stream[1], 255);
  EXPECT_EQ(stream[2], 3);
  EXPECT_EQ(stream[3], 3);
  for (int r : {1, 2}) {
    const Record& record = r == 1 ? r1 : r2;
    EXPECT_EQ(stream[StreamMarkIndex(r, TapeCopy::A)], 255);
    EXPECT_EQ(stream[StreamMarkIndex(r, TapeCopy::B)], 255);
    for (int i = 1; i <= 64; ++i) {
      EXPECT_EQ(stream[StreamDataIndex(r, TapeCopy::A, i)], record[i - 1]);
      EXPECT_EQ(stream[StreamDataIndex(r, TapeCopy::B, i)], record[i - 1]);
    }
    EXPECT_EQ(stream[StreamChecksumIndex(r, TapeCopy::B)], Checksum(record));
  }
  EXPECT_EQ(stream[StreamChecksumIndex(2, TapeCopy::A)], Checksum(r2) ^ 1);  // record 2's bad copy A
  EXPECT_EQ(Block().m_byteStreamIndex, StreamChecksumIndex(2, TapeCopy::B) + 1);
}

TEST(TapeChecksum, LowByteOfTheSum) {
  EXPECT_EQ(ExpectedChecksum(16320), 192);  // 64 bytes of 255
  EXPECT_EQ(ExpectedChecksum(5), 5);
  EXPECT_EQ(ExpectedChecksum(0x1234), 0x34);
}

// A damaged header announcing no records: one record is still read, since
// the end test follows a record.
TEST_F(TapeLayerTest, CountZeroStillReadsOneRecord) {
  Header(0);
  Copy(PatternRecord(1));
  EXPECT_EQ(m_session->m_run.m_filesFinished, 1);
  EXPECT_NE(m_session->m_log.Text().find("#1 OK \r\nFinished.\r\n"), std::string::npos);
}

// --- The debug capture rules of the tape layer ---------------------------

TEST_F(TapeLayerTest, CopyAPositionIsNotedWithAndWithoutDebug) {
  for (bool debug : {false, true}) {
    SetUp();
    m_session->m_run.m_gatherDebug = debug;
    m_session->m_capture.m_recordLocked[1] = 1;  // locked records too
    Header(2);
    m_wav.Seek(2500);
    Copy(PatternRecord(1));
    EXPECT_EQ(Capture().m_copyAFilePos[1], 2500);
    EXPECT_EQ(Capture().m_copyAFilePos[2], 0);
  }
}

TEST_F(TapeLayerTest, CapturedCountIsTakenOnceFromTheSecondCountCopy) {
  struct Case {
    bool m_debug;
    int16_t m_before;
    int16_t m_after;
  };
  for (const Case& c : {Case{false, 0, 0}, Case{true, 0, 5}, Case{true, 7, 7}}) {
    SetUp();
    m_session->m_run.m_gatherDebug = c.m_debug;
    m_session->m_capture.m_capturedCount = c.m_before;
    Header(5, 4);
    EXPECT_EQ(Capture().m_capturedCount, c.m_after);
  }
}

// Accepted records become OK, given-up ones BAD, locked ones keep their state;
// all only while Debug gathers.
TEST_F(TapeLayerTest, RecordStatesFollowTheRecordsUnlessLocked) {
  for (bool debug : {false, true}) {
    SetUp();
    m_session->m_run.m_gatherDebug = debug;
    m_session->m_capture = DebugCapture{};
    m_session->m_capture.m_recordState.fill(Unknown);
    m_session->m_capture.m_recordLocked[3] = 1;
    const Record r = PatternRecord(1);
    Header(4);
    Copy(r);  // 1: copy A good
    Copy(r);
    Copy(r, true);  // 2: both copies bad
    Copy(r, true);
    Copy(r, true);  // 3: both bad, but locked
    Copy(r, true);
    Copy(r, true);  // 4: copy A bad, copy B good
    Copy(r);
    const uint8_t unchanged = Unknown;
    const std::array<uint8_t, 5> expected =
        debug ? std::array<uint8_t, 5>{unchanged, Ok, Bad, unchanged, Ok}
              : std::array<uint8_t, 5>{unchanged, unchanged, unchanged, unchanged, unchanged};
    for (int record = 1; record <= 4; ++record) {
      EXPECT_EQ(Capture().m_recordState[record], expected[record]) << record << " debug " << debug;
    }
  }
}

TEST(DebugCapture, CaptureRecordsLeavesLockedAndUncountedRecordsAlone) {
  auto session = CreateSession();
  DebugCapture& capture = session->m_capture;
  auto& buffer = session->m_tape.m_recordBuffer;
  for (int i = 1; i <= 4 * 64; ++i) buffer[i] = static_cast<int16_t>(i % 251);
  capture.m_capturedCount = 3;
  capture.m_recordLocked[2] = 1;
  capture.m_recordBytes[2].fill(7);
  capture.m_recordBytes[4].fill(9);
  capture.m_recordState[1] = Bad;

  CaptureRecords(session->m_capture, session->m_tape);
  for (int i = 1; i <= 64; ++i) {
    EXPECT_EQ(capture.m_recordBytes[1][i], buffer[i]);
    EXPECT_EQ(capture.m_recordBytes[2][i], 7);  // locked
    EXPECT_EQ(capture.m_recordBytes[3][i], buffer[128 + i]);
    EXPECT_EQ(capture.m_recordBytes[4][i], 9);  // beyond CapturedCount
  }
  EXPECT_EQ(capture.m_recordState[1], Bad);  // states are the record layer's
}

TEST(DebugCapture, RestoreCopiesEveryCountedRecordAndSetsTheCount) {
  auto session = CreateSession();
  DebugCapture& capture = session->m_capture;
  auto& buffer = session->m_tape.m_recordBuffer;
  buffer.fill(5);
  session->m_tape.m_block.m_recordCount = 9;
  capture.m_capturedCount = 2;
  capture.m_recordLocked[1] = 1;
  capture.m_recordBytes[1].fill(11);
  capture.m_recordBytes[2].fill(22);
  capture.m_recordBytes[3].fill(33);

  RestoreCapturedRecords(session->m_capture, session->m_tape);
  EXPECT_EQ(session->m_tape.m_block.m_recordCount, 2);
  EXPECT_EQ(buffer[1], 11);
  EXPECT_EQ(buffer[64], 11);
  EXPECT_EQ(buffer[65], 22);
  EXPECT_EQ(buffer[128], 22);
  EXPECT_EQ(buffer[129], 5);  // record 3 is not counted

  capture.m_capturedCount = 0;  // an empty capture copies nothing and stores no records
  RestoreCapturedRecords(session->m_capture, session->m_tape);
  EXPECT_EQ(session->m_tape.m_block.m_recordCount, 0);
  EXPECT_EQ(buffer[1], 11);
}

TEST(DebugCapture, ClearEmptiesEveryRecordAndSaysSo) {
  auto session = CreateSession();
  DebugCapture& capture = session->m_capture;
  capture.m_capturedCount = 12;
  for (int r = 1; r <= kCaptureRecords; ++r) {
    capture.m_recordBytes[r].fill(3);
    capture.m_recordState[r] = Ok;
    capture.m_recordLocked[r] = 1;
    capture.m_copyAFilePos[r] = 4000;
  }
  RunHost host;
  ClearDebugCapture(session->m_capture, host);
  EXPECT_EQ(capture.m_capturedCount, 0);
  for (int r = 1; r <= kCaptureRecords; ++r) {
    EXPECT_EQ(capture.m_recordState[r], Bad);
    EXPECT_EQ(capture.m_recordLocked[r], 0);
    EXPECT_EQ(capture.m_copyAFilePos[r], 0);
    EXPECT_EQ(capture.m_recordBytes[r][1], 0);
    EXPECT_EQ(capture.m_recordBytes[r][64], 0);
  }
  EXPECT_EQ(host.m_messages,
            (std::vector<std::string>{"Tavlin - Options|Debug Data has been cleared"}));
}

// Two Debug scans of the same tape: the first fixes the count; records
// locked after it keep their bytes and state through the second, in which
// they fail; the unlocked record takes the newest scan's bytes.
TEST_F(TapeLayerTest, SecondDebugScanKeepsLockedRecords) {
  m_session->m_run.m_gatherDebug = true;
  const Record good1 = PatternRecord(1);
  const Record good2 = PatternRecord(2);
  Header(2);
  Copy(good1);
  Copy(good1);
  Copy(good2);
  EXPECT_EQ(m_host.m_debugWindows, 1);
  EXPECT_EQ(Capture().m_recordBytes[2][1], good2[0]);

  m_session->m_capture.m_recordLocked[1] = 1;
  m_session->m_tape.StartFile();
  Header(3);  // another count: the capture keeps 2
  Copy(good2, true);
  Copy(good2, true);
  Copy(good1, true);
  Copy(good1, true);
  Copy(good1);
  Copy(good1);
  Copy(good1);
  EXPECT_EQ(m_host.m_debugWindows, 2);
  EXPECT_EQ(Capture().m_capturedCount, 2);
  EXPECT_EQ(Capture().m_recordState[1], Ok);
  EXPECT_EQ(Capture().m_recordBytes[1][1], good1[0]);  // locked: the first scan's bytes
  EXPECT_EQ(Capture().m_recordState[2], Bad);
  EXPECT_EQ(Capture().m_recordBytes[2][1], good1[0]);  // the failed copy B's bytes
}

}  // namespace
}  // namespace tavlin::test
