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
  // A file read with Debug on waits for its Debug window until the run is
  // walked on; the walk then ends the run.
  void AnswerDebugWindow() { EXPECT_EQ(m_run.Walk(), RunEnd::EndRequested); }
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
  EXPECT_EQ(stream[StreamChecksumIndex(2, TapeCopy::A)],
            Checksum(r2) ^ 1);  // record 2's bad copy A
  EXPECT_EQ(Block().m_byteStreamIndex, StreamChecksumIndex(2, TapeCopy::B) + 1);
}

// --- The tape decoder on its own ---------------------------------------------

// What each bit did comes back from the call, once; a finished file stays in
// the tape state (its mark still found, its records in the buffer) for the
// run to store before it starts the next search.
class TapeEventsTest : public ::testing::Test {
 protected:
  void Bit(int bit) {
    const TapeEvents& e =
        bit ? m_decoder.ReceiveOneBit(m_position) : m_decoder.ReceiveZeroBit(m_position);
    // The run looks no further than m_any: a bit that says nothing holds nothing.
    if (!e.m_any) {
      ++m_quietBits;
      const TapeEvents none;
      EXPECT_TRUE(e.m_readAgainFrom == none.m_readAgainFrom && e.m_copyARecord == 0 &&
                  e.m_countRead == none.m_countRead && e.m_reachedRecord == 0 &&
                  e.m_recordDone == 0 && !e.m_fileDone && e.m_byteIndex == 0);
    }
    const auto say = [this](const std::string& text) { m_said.push_back(text); };
    if (e.m_readAgainFrom != TapeEvents::kNone) {
      say("read again from " + std::to_string(e.m_readAgainFrom));
      m_position = e.m_readAgainFrom;  // as the run seeks
    }
    if (e.m_copyARecord > 0) {
      say("copy A of " + std::to_string(e.m_copyARecord) + " at " +
          std::to_string(e.m_copyAPosition));
    }
    if (e.m_countRead >= 0) say("count " + std::to_string(e.m_countRead));
    if (e.m_recordDone > 0) {
      say("record " + std::to_string(e.m_recordDone) +
          (e.m_recordOutcome == RecordOutcome::Good ? " good" : " both copies bad"));
    }
    if (e.m_fileDone) say("file done");
    if (e.m_byteIndex > 0) m_bytes.emplace_back(e.m_byteIndex, e.m_byteValue);
    if (e.m_reachedRecord > 0) m_reached.emplace_back(e.m_reachedRecord, e.m_reachedCount);
  }
  void Bits(int count, int bit) {
    for (int i = 0; i < count; ++i) Bit(bit);
  }
  void Byte(int value) {
    for (int i = 7; i >= 0; --i) Bit((value >> i) & 1);
  }
  void Header(int count) {
    Bits(16, 0);
    Byte(0xFF);
    Byte(count);
    Byte(count);
  }
  void Copy(const Record& record, bool bad = false) {
    Bits(64, 0);
    Byte(0xFF);
    for (uint8_t byte : record) Byte(byte);
    Byte(Checksum(record) ^ (bad ? 1 : 0));
  }

  std::unique_ptr<TapeState> m_tape = [] {
    auto tape = std::make_unique<TapeState>();
    tape->StartFile();
    return tape;
  }();
  int8_t m_markAttempt = 0;
  ConversionLog m_log;
  TapeDecoder m_decoder{*m_tape, m_markAttempt, m_log};
  int64_t m_position = 1000;
  std::vector<std::string> m_said;
  std::vector<std::pair<int32_t, int16_t>> m_bytes;    // index, value
  std::vector<std::pair<int16_t, int16_t>> m_reached;  // record, count
  int m_quietBits = 0;
};

TEST_F(TapeEventsTest, ACleanFileReportsEachStepOnce) {
  const Record r1 = PatternRecord(1);
  const Record r2 = PatternRecord(2);
  Header(2);
  m_position = 2000;
  Copy(r1);
  Copy(r1);
  m_position = 3000;
  Copy(r2);  // the last record's copy A ends the file
  EXPECT_EQ(m_said,
            (std::vector<std::string>{"count 2", "copy A of 1 at 2000", "record 1 good",
                                      "copy A of 2 at 3000", "record 2 good", "file done"}));
  // Every byte once, in stream order, as the stream holds it.
  ASSERT_EQ(m_bytes.size(), size_t(StreamChecksumIndex(2, TapeCopy::A)));
  for (size_t i = 0; i < m_bytes.size(); ++i) {
    EXPECT_EQ(m_bytes[i].first, static_cast<int32_t>(i + 1));
    EXPECT_EQ(m_bytes[i].second, m_tape->m_byteStream[i + 1]);
  }
  // Every byte after the count belongs to a record of two.
  EXPECT_EQ(m_reached.size(), m_bytes.size() - kStreamCountSecond);
  EXPECT_EQ(m_reached.front(), (std::pair<int16_t, int16_t>(1, 2)));
  EXPECT_EQ(m_reached.back(), (std::pair<int16_t, int16_t>(2, 2)));
  // The file waits in the tape state for the run.
  const TapeBlockState& block = m_tape->m_block;
  EXPECT_TRUE(block.m_markFound);
  EXPECT_EQ(block.m_recordCount, 2);
  EXPECT_EQ(m_tape->m_recordBuffer[RecordBufferIndex(1, 1)], r1[0]);
  EXPECT_EQ(m_tape->m_recordBuffer[RecordBufferIndex(2, kRecordBytes)], r2[kRecordBytes - 1]);
  EXPECT_NE(m_log.Text().find("#2 OK \r\nFinished.\r\n"), std::string::npos);
  // Seven bits of every byte, and the gaps, do nothing the run must act on.
  EXPECT_GT(m_quietBits, static_cast<int>(m_bytes.size()) * 7);
}

TEST_F(TapeEventsTest, ARecordBadInBothCopiesIsGivenUp) {
  Header(1);
  Copy(PatternRecord(1), true);
  Copy(PatternRecord(1), true);
  EXPECT_EQ(m_said, (std::vector<std::string>{"count 1", "copy A of 1 at 1000",
                                              "record 1 both copies bad", "file done"}));
}

// A failed search asks for the stretch again; what the same bit does after
// that (here: the mark it completes) sees the recording read from there.
TEST_F(TapeEventsTest, AReadAgainMovesWhatTheBitSeesAfterIt) {
  Header(2);
  Bits(100, 0);
  Bits(92, 0);
  Bits(8, 1);  // the 100th bit of the second search is the mark's last
  EXPECT_EQ(m_said, (std::vector<std::string>{"count 2", "read again from 1256",
                                              "read again from 1256", "copy A of 1 at 1256"}));
  EXPECT_EQ(m_markAttempt, 2);
  EXPECT_NE(m_log.Text().find("\r\nBad Datamark @ 1000\r\nBad Datamark @ 1256\r\n"),
            std::string::npos)
      << m_log.Text();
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
    m_session->m_capture.m_recordState.fill(RecordState::Unknown);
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
    const RecordState unchanged = RecordState::Unknown;
    const std::array<RecordState, 5> expected =
        debug ? std::array<RecordState, 5>{unchanged, RecordState::Ok, RecordState::Bad, unchanged,
                                           RecordState::Ok}
              : std::array<RecordState, 5>{unchanged, unchanged, unchanged, unchanged, unchanged};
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
  capture.m_recordState[1] = RecordState::Bad;

  CaptureRecords(session->m_capture, session->m_tape);
  for (int i = 1; i <= 64; ++i) {
    EXPECT_EQ(capture.m_recordBytes[1][i], buffer[i]);
    EXPECT_EQ(capture.m_recordBytes[2][i], 7);  // locked
    EXPECT_EQ(capture.m_recordBytes[3][i], buffer[128 + i]);
    EXPECT_EQ(capture.m_recordBytes[4][i], 9);  // beyond CapturedCount
  }
  EXPECT_EQ(capture.m_recordState[1], RecordState::Bad);  // states are the record layer's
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
    capture.m_recordState[r] = RecordState::Ok;
    capture.m_recordLocked[r] = 1;
    capture.m_copyAFilePos[r] = 4000;
  }
  RunHost host;
  ClearDebugCapture(session->m_capture, host);
  EXPECT_EQ(capture.m_capturedCount, 0);
  for (int r = 1; r <= kCaptureRecords; ++r) {
    EXPECT_EQ(capture.m_recordState[r], RecordState::Bad);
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
  EXPECT_EQ(m_host.m_debugWindows, 0);  // not while the bits arrive
  AnswerDebugWindow();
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
  AnswerDebugWindow();
  EXPECT_EQ(m_host.m_debugWindows, 2);
  EXPECT_EQ(Capture().m_capturedCount, 2);
  EXPECT_EQ(Capture().m_recordState[1], RecordState::Ok);
  EXPECT_EQ(Capture().m_recordBytes[1][1], good1[0]);  // locked: the first scan's bytes
  EXPECT_EQ(Capture().m_recordState[2], RecordState::Bad);
  EXPECT_EQ(Capture().m_recordBytes[2][1], good1[0]);  // the failed copy B's bytes
}

}  // namespace
}  // namespace tavlin::test
