// The conversion run end to end on synthesised recordings: the whole log, the
// stored FIADs and the way the run ends. The recordings are written with the
// Square table and decoded with its templates and otherwise default tuning:
// its clean crossings put every bit's delivery, and so every offset the log
// reports, at a known sample (see CellEndOffset). The default Sine table is
// covered by the round trips of the corpus test.
#include <gtest/gtest.h>

#include <filesystem>

#include "TapeRecording.h"
#include "TempDir.h"
#include "decode/Monitor.h"
#include "session/RunState.h"

namespace tavlin::test {
namespace {

constexpr int64_t kLogBase = 45;           // the log's "Position:" counts from this offset
constexpr size_t kTrailingSilence = 4410;  // a tenth of a second after the last cell

std::vector<Record> PatternRecords(int count, int seed = 0) {
  std::vector<Record> records;
  for (int r = 1; r <= count; ++r) records.push_back(PatternRecord(r + seed));
  return records;
}

class ConversionRunTest : public ::testing::Test {
 protected:
  void SetUp() override { m_session->m_settings.m_recognitionMethod = RecognitionMethod::Square; }

  Conversion Run(const TapeBits& tape, bool dataTag = true) {
    m_rendered = Render(tape, WaveTableId::Square);
    AddSilence(m_rendered.m_samples, kTrailingSilence);
    return Convert(*m_session, m_host, WavFile(m_rendered.m_samples, dataTag));
  }
  // The read offset when the bit of `cell` is delivered. The recording's last
  // cell is followed by silence (128, which counts as below the centre): when
  // it ends below the centre nothing crosses, and the time-out closes it once
  // it holds 33 + TimeThreshold + 1 = 38 samples.
  int64_t Delivery(size_t cell) const {
    const bool dcOffset = m_session->m_settings.m_recognitionMethod == RecognitionMethod::DcOffset;
    const int row = m_rendered.m_rows.at(cell);
    if (!dcOffset && cell + 1 == m_rendered.m_rows.size() && (row == 2 || row == 3)) {
      return CellEndOffset(cell) + kTimeOutDelay;
    }
    return CellEndOffset(cell) + (dcOffset ? kDcOffsetDelay : kMidpointDelay);
  }
  static constexpr int64_t kTimeOutDelay = 38 - kCell + 1;
  // The "Position:" of the search that follows a file finished by `cell`.
  int64_t NextSearch(size_t cell) const { return Delivery(cell) - kLogBase; }

  std::unique_ptr<Session> m_session = CreateSession();
  RunHost m_host;
  Rendered m_rendered;
};

TEST_F(ConversionRunTest, CleanFileIsStoredAsTape1) {
  TapeBits tape;
  const std::vector<Record> records = PatternRecords(3);
  const TapeBits::FileLayout file = tape.File(records);
  const Conversion run = Run(tape);

  EXPECT_EQ(run.m_log, SearchLines(1) + CleanFileLog(3, "TAPE1") +
                           SearchLines(NextSearch(file.ChecksumCell(3, 0) + 7)) + kEndOfWav);
  EXPECT_EQ(m_host.m_shownLog, run.m_log);
  EXPECT_EQ(run.m_result.m_end, RunEnd::EndOfFile);
  EXPECT_EQ(run.m_result.m_filesFinished, 1);
  EXPECT_EQ(run.m_result.m_failedRecords, 0);
  EXPECT_EQ(FiadData(*m_session, "TAPE1", 3), Flatten(records));
}

// The second file's stream starts again at index 1: its count is read from the
// right bytes and no false "Record Qty BAD!" appears.
TEST_F(ConversionRunTest, TwoFilesOnOneRecordingGiveTape1AndTape2) {
  TapeBits tape;
  const std::vector<Record> first = PatternRecords(3);
  const std::vector<Record> second = PatternRecords(2, 50);
  const TapeBits::FileLayout file1 = tape.File(first);
  const TapeBits::FileLayout file2 = tape.File(second);
  const Conversion run = Run(tape);

  EXPECT_EQ(run.m_log, SearchLines(1) + CleanFileLog(3, "TAPE1") +
                           SearchLines(NextSearch(file1.ChecksumCell(3, 0) + 7)) +
                           CleanFileLog(2, "TAPE2") +
                           SearchLines(NextSearch(file2.ChecksumCell(2, 0) + 7)) + kEndOfWav);
  EXPECT_EQ(run.m_result.m_filesFinished, 2);
  EXPECT_EQ(FiadData(*m_session, "TAPE1", 3), Flatten(first));
  EXPECT_EQ(FiadData(*m_session, "TAPE2", 2), Flatten(second));
  EXPECT_EQ(m_session->m_fiads.m_items, (std::vector<std::string>{"TAPE2", "TAPE1"}));
}

// A full list does not stop the run with a box per file: the boxes wait for
// its end, and then one names every file that found no room.
TEST_F(ConversionRunTest, FullListBoxesWaitForTheEndOfTheRun) {
  struct Case {
    const char* m_what;
    int m_files;
    std::vector<std::string> m_boxes;  // "title|text" shown by the run, in order
  };
  const std::string nowFull =
      std::string(kFiadListNowFullTitle) + "|" + std::string(kFiadListNowFullText);
  const Case cases[] = {
      {"the last slot taken", 1, {nowFull}},
      {"two files found no room", 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_what);
    m_session = CreateSession();
    SetUp();
    m_host = RunHost();
    for (int i = 1; i < kFiadCapacity; ++i) m_session->m_fiads.m_slots[i].m_used = true;
    TapeBits tape;
    for (int f = 0; f < c.m_files; ++f) tape.File(PatternRecords(1, 10 * f));
    const Conversion run = Run(tape);

    EXPECT_EQ(run.m_result.m_filesFinished, c.m_files);
    EXPECT_EQ(m_session->m_fiads.m_items, (std::vector<std::string>{"TAPE1"}));
    if (!c.m_boxes.empty()) {
      EXPECT_EQ(m_host.m_messages, c.m_boxes);
      continue;
    }
    ASSERT_EQ(m_host.m_messages.size(), 1u);
    const std::string& box = m_host.m_messages[0];
    EXPECT_EQ(box.rfind(std::string(kFiadListFullTitle) + "|Cannot store FIAD, FIAD list full!", 0),
              0u);
    EXPECT_NE(box.find("these files of the recording were not stored"), std::string::npos);
    // Each unstored file by a name of its own, the one it would have been
    // stored under, and by its place on the recording, one to a line.
    const size_t second = box.find("\r\n  TAPE2: file 2, which ends at ");
    const size_t third = box.find("\r\n  TAPE3: file 3, which ends at ");
    ASSERT_NE(second, std::string::npos) << box;
    ASSERT_NE(third, std::string::npos) << box;
    EXPECT_LT(second, third);
    EXPECT_FALSE(m_session->m_fiads.m_holdFullBoxes);
  }
}

TEST(AfterRunHintTest, SpeaksOnlyAfterARunThatReadToTheEnd) {
  const std::string nothing = AfterRunHint({RunEnd::EndOfFile, 0, 0});
  EXPECT_EQ(nothing.rfind("No file was completed.", 0), 0u);
  EXPECT_NE(nothing.find("Skip Time to 0"), std::string::npos);
  EXPECT_NE(nothing.find("Project > Recover"), std::string::npos);
  EXPECT_NE(AfterRunHint({RunEnd::EndOfFile, 2, 1}).find("Project > Recover"), std::string::npos);
  EXPECT_EQ(AfterRunHint({RunEnd::EndOfFile, 2, 0}), "");
  EXPECT_EQ(AfterRunHint({RunEnd::UserBreak, 0, 0}), "");
}

// A recording that ends inside a file says where, in either face's words,
// before anything else it might say.
TEST(AfterRunHintTest, SaysWhereACutRecordingEnds) {
  constexpr HintWords kWords = {"give --skip-time 0", "tavlin-cli recover"};
  struct Case {
    RunResult m_result;
    std::string m_window;
    std::string m_words;  // with kWords
  };
  const Case cases[] = {
      {{RunEnd::EndOfFile, 0, 0, 10, 10},
       "The recording ends in record 10 of 10; 9 records were read; Project > Recover keeps them.",
       "The recording ends in record 10 of 10; 9 records were read; tavlin-cli recover keeps "
       "them."},
      {{RunEnd::EndOfFile, 1, 1, 2, 5},
       "The recording ends in record 2 of 5; 1 record was read; Project > Recover keeps them.",
       "The recording ends in record 2 of 5; 1 record was read; tavlin-cli recover keeps them."},
      {{RunEnd::EndOfFile, 0, 0, 1, 3},
       "The recording ends in record 1 of 3 before any of its records was read.",
       "The recording ends in record 1 of 3 before any of its records was read."},
      {{RunEnd::EndOfFile, 0, 0},
       "No file was completed. If the recording starts right at the tape's leader, set Skip Time "
       "to 0 in Project > Tuning, or try Project > Recover.",
       "No file was completed. If the recording starts right at the tape's leader, give "
       "--skip-time 0, or try tavlin-cli recover."},
      {{RunEnd::UserBreak, 0, 0, 3, 3}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_window);
    EXPECT_EQ(AfterRunHint(c.m_result), c.m_window);
    EXPECT_EQ(AfterRunHint(c.m_result, kWords), c.m_words);
  }
  EXPECT_EQ(CutFileText({RunEnd::EndOfFile, 0, 0, 10, 10}, kWords),
            "the recording ends in record 10 of 10; 9 records were read; tavlin-cli recover keeps "
            "them");
}

// Damaged records: a flipped bit in a copy fails its checksum.
enum class Damage { CopyA, BothCopies };

struct FaultCase {
  const char* m_name;
  int m_records;
  std::vector<std::pair<int, Damage>> m_damaged;  // record, damage
};

// What the log says about a file whose records are damaged as the case says.
std::string ExpectedFileLog(const FaultCase& c, const std::string& fiadName) {
  std::string log = "Reading Qty of Records.\r\nFind Data Mark. ";
  std::string errors;
  int errorCount = 0;
  for (int r = 1; r <= c.m_records; ++r) {
    const std::string n = std::to_string(r);
    const bool last = r == c.m_records;
    auto damaged = std::find_if(c.m_damaged.begin(), c.m_damaged.end(),
                                [r](const auto& d) { return d.first == r; });
    log += "\r\nRec #" + n + " copy A. ";
    if (damaged == c.m_damaged.end()) {
      log += "#" + n + " OK ";
      if (!last) log += "Find Data Mark. Skip Rec #" + n + " copy B. Find Data Mark. ";
      continue;
    }
    log += "Find Data Mark. Rec #" + n + " copy A BAD! Rec #" + n + " copy B. ";
    if (damaged->second == Damage::CopyA) {
      log += "#" + n + " OK ";
    } else {
      log += "Rec #" + n + " both copies BAD!\r\n";
      errors += n + ", ";
      ++errorCount;
    }
    if (!last) log += "Find Data Mark. ";
  }
  log += "\r\nFinished.\r\n";
  if (errorCount > 0) {
    log += std::to_string(errorCount) + " Errors!\r\nRecords with errors: " + errors + "\r\n";
  }
  return log + "\r\nFIAD stored as: " + fiadName + "\r\n\r\n";
}

class DamagedRecordsTest : public ConversionRunTest,
                           public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DamagedRecordsTest, LogErrorListAndFiad) {
  const FaultCase& c = GetParam();
  constexpr int kByte = 10;  // the damaged data byte and bit
  constexpr int kBit = 3;
  TapeBits tape;
  std::vector<Record> records = PatternRecords(c.m_records);
  const TapeBits::FileLayout file = tape.File(records);
  size_t lastCell = file.ChecksumCell(c.m_records, 0) + 7;
  for (const auto& [record, damage] : c.m_damaged) {
    tape.Flip(file.DataBit(record, 0, kByte, kBit));
    if (damage == Damage::BothCopies) {
      tape.Flip(file.DataBit(record, 1, kByte, kBit));
      // The record keeps the bytes of its failed copy B.
      records[record - 1][kByte - 1] ^= 0x80 >> kBit;
    }
    if (record == c.m_records) lastCell = file.ChecksumCell(record, 1) + 7;
  }
  const Conversion run = Run(tape);

  EXPECT_EQ(run.m_log, SearchLines(1) + ExpectedFileLog(c, "TAPE1") +
                           SearchLines(NextSearch(lastCell)) + kEndOfWav);
  const int failed =
      static_cast<int>(std::count_if(c.m_damaged.begin(), c.m_damaged.end(),
                                     [](const auto& d) { return d.second == Damage::BothCopies; }));
  EXPECT_EQ(run.m_result.m_failedRecords, failed);
  EXPECT_EQ(FiadData(*m_session, "TAPE1", c.m_records), Flatten(records));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DamagedRecordsTest,
    ::testing::Values(FaultCase{"CopyAOfRecord2", 3, {{2, Damage::CopyA}}},
                      FaultCase{"CopyAOfLastRecord", 3, {{3, Damage::CopyA}}},
                      FaultCase{"BothCopiesOfRecords2And5Of6",
                                6,
                                {{2, Damage::BothCopies}, {5, Damage::BothCopies}}},
                      FaultCase{"BothCopiesOfLastRecord", 2, {{2, Damage::BothCopies}}}),
    [](const auto& info) { return std::string(info.param.m_name); });

TEST_F(ConversionRunTest, DifferingCountCopiesKeepTheSecond) {
  TapeBits tape;
  const std::vector<Record> records = PatternRecords(2);
  const TapeBits::FileLayout file = tape.File(records, /*count=*/2, /*firstCount=*/3);
  const Conversion run = Run(tape);

  std::string expected = CleanFileLog(2, "TAPE1");
  const std::string search = "Find Data Mark. ";
  expected.insert(expected.find(search) + search.size(), "Record Qty BAD!:2,3\r\n");
  EXPECT_EQ(run.m_log, SearchLines(1) + expected +
                           SearchLines(NextSearch(file.ChecksumCell(2, 0) + 7)) + kEndOfWav);
  EXPECT_EQ(FiadData(*m_session, "TAPE1", 2), Flatten(records));
}

// Copy A's data mark of the last record is gone (its eight cells hold zeros).
// Each failed search of 100 bits reads the same stretch again from 256 bytes
// after the search began, with the next recogniser. On a Square recording the
// comparison variants (attempts 1 and 2) read the cells as they are, and the
// peaks variant (attempt 3) takes every cell for a one, since each window ends
// with the first sample of the next cell; it so finds a false mark at once, and
// both copies read from it fail.
class DestroyedMarkTest : public ConversionRunTest {
 protected:
  void Build() {
    std::vector<Record> records = PatternRecords(2);
    records[1].fill(0);
    m_file = m_tape.File(records);
    for (int bit = 0; bit < 8; ++bit) m_tape.Set(m_file.Mark(2, 0) + bit, 0);
    m_gap = m_file.m_copyGap[2][0];
    m_records = records;
  }
  std::string BadMark(size_t cell) const {
    // The 100th bit of these searches is always a zero bit.
    EXPECT_EQ(m_tape.m_bits.at(cell), 0);
    return "\r\nBad Datamark @ " + std::to_string(Delivery(cell)) + "\r\n";
  }
  std::string Head() const {
    return SearchLines(1) +
           "Reading Qty of Records.\r\nFind Data Mark. \r\nRec #1 copy A. #1 OK Find Data Mark. "
           "Skip Rec #1 copy B. Find Data Mark. ";
  }

  TapeBits m_tape;
  TapeBits::FileLayout m_file;
  size_t m_gap = 0;  // the first cell of the search: copy A's gap of record 2
  std::vector<Record> m_records;
};

TEST_F(DestroyedMarkTest, TemplateSearchRetriesWithEachRecogniser) {
  Build();
  const Conversion run = Run(m_tape);
  // The first search counts the gap from its start; every retry starts 8
  // cells (256 samples) later.
  const size_t firstRetry = m_gap + 8;
  // After copy A failed, the search that follows begins at the false copy's
  // end (8 + 520 cells on) and fails short of copy B's mark, 120 cells away.
  // The false checksum's last bit was read as a one, so it already counts as
  // the search's first bit; the retries start 256 samples after the search
  // began, as always.
  const size_t afterCopyA = m_gap + 16 + 520;
  EXPECT_EQ(run.m_log,
            Head() + BadMark(m_gap + 99) + BadMark(firstRetry + 99) + BadMark(firstRetry + 99) +
                "Datamark attempt 3 OK \r\n\r\nRec #2 copy A. Find Data Mark. Rec #2 copy A BAD! " +
                BadMark(afterCopyA - 1 + 99) + BadMark(afterCopyA + 8 + 99) +
                BadMark(afterCopyA + 8 + 99) + "Datamark attempt 3 OK \r\nRec #2 copy B. " +
                "Rec #2 both copies BAD!\r\n\r\nFinished.\r\n1 Errors!\r\nRecords with errors: 2, "
                "\r\n\r\nFIAD stored as: TAPE1\r\n\r\n" +
                SearchLines(NextSearch(afterCopyA + 16 + 519)) + kEndOfWav);
  EXPECT_EQ(m_session->m_capture.m_copyAFilePos[2], Delivery(m_gap + 15));
  std::vector<uint8_t> expected = Flatten({m_records[0]});
  expected.insert(expected.end(), kRecordSize, 0xFF);  // what the false copy B held
  EXPECT_EQ(FiadData(*m_session, "TAPE1", 2), expected);
}

// The "DC Offset" method has no other recogniser: every retry reads the same
// bits, and after ten failed searches the run gives up as the template
// methods do.
TEST_F(DestroyedMarkTest, DcOffsetSearchGivesUpAfterTenAttempts) {
  m_session->m_settings.m_recognitionMethod = RecognitionMethod::DcOffset;
  Build();
  const Conversion run = Run(m_tape);
  std::string retries;
  for (int attempt = 1; attempt <= 9; ++attempt) retries += BadMark(m_gap + 8 + 99);
  EXPECT_EQ(run.m_log,
            Head() + BadMark(m_gap + 99) + retries + "Lost Data Mark!!\r\n\r\n" + kEndOfWav);
  EXPECT_EQ(run.m_result.m_end, RunEnd::LostDataMark);
  EXPECT_TRUE(m_session->m_fiads.m_items.empty());
}

TEST_F(ConversionRunTest, SilenceLogsOnlyTheSearch) {
  std::vector<uint8_t> samples;
  AddSilence(samples, 5 * kSampleRate);
  const Conversion run = Convert(*m_session, m_host, WavFile(samples));
  EXPECT_EQ(run.m_log, SearchLines(1) + kEndOfWav);
  EXPECT_EQ(run.m_result.m_filesFinished, 0);
  EXPECT_TRUE(m_session->m_fiads.m_items.empty());
  EXPECT_FALSE(m_session->m_decoder.m_signalFound);
}

// A file that ends before where its samples would begin: the read position
// lies past its end, the search lines say so, and nothing is read.
TEST_F(ConversionRunTest, FileShorterThanAHeader) {
  const std::vector<uint8_t> file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  const Conversion run = Convert(*m_session, m_host, file);
  EXPECT_EQ(run.m_log, SearchLines(0) + kEndOfWav);
  EXPECT_EQ(run.m_result.m_end, RunEnd::EndOfFile);
}

TEST_F(ConversionRunTest, WithoutDataTagReadingStartsAtOffset45) {
  TapeBits tape;
  const std::vector<Record> records = PatternRecords(2);
  const TapeBits::FileLayout file = tape.File(records);
  const Conversion run = Run(tape, /*dataTag=*/false);
  // "Position:0": the first sample read is at offset 45 (with the tag, at 46).
  EXPECT_EQ(run.m_log, SearchLines(0) + CleanFileLog(2, "TAPE1") +
                           SearchLines(NextSearch(file.ChecksumCell(2, 0) + 7)) + kEndOfWav);
}

// A recording may run to 4 GiB: a tape lying past 2 GiB is found (the signal
// search measures its gaps in 64 bits) and read, its positions reported as
// they are.
TEST_F(ConversionRunTest, ATapePastTwoGibibytesIsFoundAndRead) {
  TapeBits tape;
  const std::vector<Record> records = PatternRecords(2);
  tape.File(records);
  m_rendered = Render(tape, WaveTableId::Square);
  AddSilence(m_rendered.m_samples, kTrailingSilence);
  constexpr int64_t kFar = (int64_t{1} << 31) + 4096;
  // The tape's bytes at kFar of a longer recording whose earlier bytes
  // cannot be read (and are not needed).
  class FarSource final : public ByteSource {
   public:
    explicit FarSource(const std::vector<uint8_t>& tape) : m_tape(tape) {}
    int64_t Length() const override { return kFar + static_cast<int64_t>(m_tape.size()); }
    Outcome Read(int64_t offset, std::span<uint8_t> out, size_t& read) override {
      read = 0;
      if (offset < kFar) return Outcome::Fail("read before the tape");
      read = out.size();
      std::copy_n(m_tape.begin() + (offset - kFar), read, out.begin());
      return Outcome::Ok();
    }

   private:
    const std::vector<uint8_t>& m_tape;
  };
  WavReader wav;
  wav.Open(std::make_shared<FarSource>(m_rendered.m_samples));
  m_session->m_settings.m_skipTime = 0;
  m_session->m_run.m_wavPath = "/recordings/tape.wav";
  ConversionRun run(*m_session, m_host, wav);
  wav.Seek(kFar);
  run.BeginFileSearch();
  EXPECT_EQ(run.Walk(), RunEnd::EndOfFile);
  EXPECT_EQ(FiadData(*m_session, "TAPE1", 2), Flatten(records));
  EXPECT_TRUE(
      m_session->m_log.Text().starts_with(SearchLines(kFar - kLogBase) + CleanFileLog(2, "TAPE1")))
      << m_session->m_log.Text();
  EXPECT_GT(m_session->m_capture.m_copyAFilePos[2], kFar);
}

// A recording shorter than the skip time is decoded from its start.
TEST_F(ConversionRunTest, ShortRecordingIsNotSkipped) {
  TapeBits tape;
  const std::vector<Record> records = PatternRecords(1);
  tape.File(records, -1, -1, /*leaderBytes=*/200);
  const Conversion run = Run(tape);
  ASSERT_LT(m_rendered.m_samples.size(), 4u * kSampleRate);
  EXPECT_EQ(FiadData(*m_session, "TAPE1", 1), Flatten(records));
}

// Stop is seen at the next poll; the file being decoded is dropped, the files
// stored before stay.
TEST_F(ConversionRunTest, StopDropsTheFileBeingDecoded) {
  m_session->m_settings.m_skipTime = 0;  // every sample is read, so polls follow offsets
  TapeBits tape;
  const TapeBits::FileLayout file1 = tape.File(PatternRecords(3));
  const TapeBits::FileLayout file2 = tape.File(PatternRecords(2, 50));
  // A poll inside the second file's leader, after its signal has been found.
  const int64_t stopOffset = kWavHeader + static_cast<int64_t>(file2.m_firstMark) * kCell - 5000;
  const int loopPoll = static_cast<int>((stopOffset - kLogBase) / kPollInterval);
  m_host.m_stopAtPoll = loopPoll + 1;  // the run's first poll comes before its first sample
  const Conversion run = Run(tape);

  EXPECT_EQ(run.m_log, SearchLines(1) + CleanFileLog(3, "TAPE1") +
                           SearchLines(NextSearch(file1.ChecksumCell(3, 0) + 7)) +
                           "\r\nUser Break..\r\n\r\n" + kEndOfWav);
  EXPECT_EQ(run.m_result.m_end, RunEnd::UserBreak);
  EXPECT_EQ(m_session->m_fiads.m_items, (std::vector<std::string>{"TAPE1"}));
  EXPECT_EQ(m_host.m_polls, m_host.m_stopAtPoll);
  EXPECT_EQ(m_session->m_run.m_pollCounter, 0);  // the next run polls after 701 samples again
}

// The Status window opens before the first sample when its box is ticked;
// both windows follow their boxes at the polls and close at the end.
TEST_F(ConversionRunTest, StatusAndMonitorFollowTheirBoxes) {
  class BoxHost : public RunHost {
   public:
    RunPoll PollRun() override {
      RunPoll poll = RunHost::PollRun();
      poll.m_monitorTicked = m_polls == 3 || m_polls == 4;  // ticked for two polls
      poll.m_statusTicked = m_polls != 5;                   // cleared for one
      if (m_polls <= 6) m_calls.push_back("Poll " + std::to_string(m_polls));
      return poll;
    }
    void ShowStatusWavPos(int64_t) override { ++m_wavPositions; }
    int m_wavPositions = 0;
  };
  BoxHost host;
  m_session->m_settings.m_skipTime = 0;
  std::vector<uint8_t> samples(kPollInterval * 7, 128);
  const std::vector<uint8_t> file = WavFile(samples);
  Convert(*m_session, host, file);

  const std::string size = "FileSize " + StatusFileSize(static_cast<int64_t>(file.size()));
  EXPECT_EQ(host.m_calls,
            (std::vector<std::string>{
                "Poll 1", "OpenStatus", size, "Poll 2", "Poll 3", "OpenMonitor", "Poll 4", "Poll 5",
                "CloseStatus", "CloseMonitor", "Poll 6", "OpenStatus", size, "CloseStatus"}));
  EXPECT_EQ(host.m_wavPositions, 5);  // at every loop poll (2 to 7) but 5, with the window closed
  EXPECT_FALSE(m_session->m_run.m_statusOpen);
  EXPECT_FALSE(m_session->m_run.m_monitorOpen);
}

TEST_F(ConversionRunTest, UnreadableFileLeavesTheLogAlone) {
  m_session->m_log.Reset(m_host);
  const test::TempDir dir;
  m_session->m_run.m_wavPath = dir.File("no-such-tape.wav");
  const RunResult result = RunConversion(*m_session, m_host);
  EXPECT_EQ(result.m_end, RunEnd::FileError);
  EXPECT_EQ(m_host.m_messages,
            (std::vector<std::string>{"File Error|Error accessing file.\r\n\r\n"
                                      "no-such-tape.wav: No such file or directory."}));
  EXPECT_EQ(m_session->m_log.Text(), "** READY **\r\n");
  EXPECT_EQ(m_host.m_polls, 0);
}

// With Debug the run ends after the first file; the Debug window decides
// whether it is stored.
TEST_F(ConversionRunTest, DebugRunEndsAfterTheFirstFile) {
  struct Case {
    bool m_store;
    std::vector<std::string> m_items;
  };
  for (const Case& c : {Case{false, {}}, Case{true, {"GAME"}}}) {
    m_session = CreateSession();
    SetUp();
    m_host = RunHost{};
    m_host.m_storeFromDebug = c.m_store;
    m_session->m_run.m_gatherDebug = true;
    TapeBits tape;
    const std::vector<Record> records = PatternRecords(3);
    const TapeBits::FileLayout file = tape.File(records);
    tape.File(PatternRecords(2, 50));
    const Conversion run = Run(tape);

    std::string fileLog = CleanFileLog(3, "GAME");
    if (!c.m_store) fileLog.erase(fileLog.find("\r\nFIAD stored as: "));
    EXPECT_EQ(run.m_log, SearchLines(1) + fileLog +
                             SearchLines(NextSearch(file.ChecksumCell(3, 0) + 7)) + kEndOfWav);
    EXPECT_EQ(run.m_result.m_end, RunEnd::EndRequested);
    EXPECT_EQ(m_host.m_debugWindows, 1);
    EXPECT_EQ(m_session->m_fiads.m_items, c.m_items);
    EXPECT_FALSE(m_session->m_run.m_runEndRequest);
    EXPECT_EQ(m_session->m_capture.m_capturedCount, 3);
    for (int r = 1; r <= 3; ++r) {
      EXPECT_EQ(m_session->m_capture.m_recordState[r], RecordState::Ok);
      EXPECT_EQ(m_session->m_capture.m_recordBytes[r][1], records[r - 1][0]);
    }
  }
}

// A Debug run on a recording that ends inside its file never reaches the
// file's end: each record read still takes its bytes with its "OK", so the
// Debug window's Store FIAD stores what was read, not zeros. The run says
// where the recording ended.
TEST_F(ConversionRunTest, ADebugRunCutShortCapturesTheRecordsItRead) {
  m_session->m_run.m_gatherDebug = true;
  TapeBits tape;
  const std::vector<Record> records = PatternRecords(3);
  const TapeBits::FileLayout file = tape.File(records);
  tape.m_bits.resize(file.Mark(3, 0) + 100);
  const Conversion run = Run(tape);

  EXPECT_EQ(run.m_result.m_end, RunEnd::EndOfFile);
  EXPECT_EQ(run.m_result.m_filesFinished, 0);
  EXPECT_EQ(run.m_result.m_cutRecord, 3);
  EXPECT_EQ(run.m_result.m_cutCount, 3);
  EXPECT_EQ(m_host.m_debugWindows, 0);
  const DebugCapture& capture = m_session->m_capture;
  EXPECT_EQ(capture.m_capturedCount, 3);
  for (int r = 1; r <= 2; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(capture.m_recordState[r], RecordState::Ok);
    for (int i = 1; i <= kRecordBytes; ++i) {
      ASSERT_EQ(capture.m_recordBytes[r][i], records[r - 1][i - 1]) << i;
    }
  }
  EXPECT_EQ(capture.m_recordState[3], RecordState::Bad);  // never given a verdict
}

}  // namespace
}  // namespace tavlin::test
