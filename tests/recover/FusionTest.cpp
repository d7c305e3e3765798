// Fusion of several captures of one tape: files matched by place, count and
// the records that read cleanly in both; each record decided from every
// capture's soft bits. Takes with damage in different records each leave
// records BAD and together read every one; the two channels of a stereo
// recording likewise; a capture of another program is told and left out.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <random>

#include "audio/SampleSource.h"
#include "core/CliRun.h"
#include "core/FiadTestFiles.h"
#include "core/TempDir.h"
#include "recover/Fusion.h"
#include "recover/Recover.h"
#include "recover/TapeChannel.h"
#include "session/RecoverCommand.h"
#include "session/Session.h"
#include "support/AudioWriter.h"
#include "support/MemorySampleSource.h"
#include "synth/SaveWav.h"
#include "tapefile/Csw.h"

namespace tavlin::test {
namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 8;
constexpr uint32_t kSeed = 2711;

// A dropout in both copies of `record` at the same place: longer than the
// checksum can rebuild, so the record is BAD on that capture.
Dropout BothCopies(int record, int copy) {
  Dropout dropout;
  dropout.m_record = record;
  dropout.m_copy = copy;
  dropout.m_dataBit = 180;
  dropout.m_ms = 30;
  return dropout;
}

TapeCondition Take(const char* name, std::vector<int> records, double snrDb, double speed = 0) {
  TapeCondition c;
  c.m_name = name;
  for (const int record : records) {
    c.m_dropouts.push_back(BothCopies(record, 0));
    c.m_dropouts.push_back(BothCopies(record, 1));
  }
  c.m_snrDb = snrDb;
  c.m_speed = speed;
  return c;
}

// How a reading of the tape came out against the records it holds.
struct Count {
  int m_ok = 0;
  int m_wrong = 0;  // called good, and not the record
};

Count Score(const RecoveredFile& file, const std::vector<Record>& truth) {
  Count count;
  for (size_t r = 0; r < file.m_records.size() && r < truth.size(); ++r) {
    const RecoveredRecord& record = file.m_records[r];
    if (!record.IsOk()) continue;
    ++count.m_ok;
    count.m_wrong += !std::equal(truth[r].begin(), truth[r].end(), record.m_bytes.begin());
  }
  return count;
}

class FusionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_records = RandomRecords(kRecords, kSeed);
    m_layout = m_tape.File(m_records);
    ASSERT_EQ(m_tape.m_bits.size(), m_layout.End());
  }

  RecoveredTape Read(const std::vector<float>& recording) {
    MemorySampleSource source(recording, kSampleRate);
    RecoveredTape tape;
    RecoverOptions options;
    options.m_keepCopies = true;
    EXPECT_TRUE(RecoverTape(source, tape, {}, options));
    return tape;
  }

  std::vector<Record> m_records;
  TapeBits m_tape;
  TapeBits::FileLayout m_layout;
};

TEST_F(FusionTest, ThreeTakesDamagedApartReadEveryRecordTogether) {
  // Dropouts in different records, different noise, one take 3 % slow.
  const std::vector<TapeCondition> takes = {
      Take("take 1", {2, 6}, 16),
      Take("take 2", {4}, 12),
      Take("take 3, 3 % slow", {7, 3}, 14, -0.03),
  };
  std::vector<RecoveredTape> read;
  for (size_t t = 0; t < takes.size(); ++t) {
    SCOPED_TRACE(takes[t].m_name);
    read.push_back(Read(Transmit(m_tape, m_layout, takes[t], kSeed + static_cast<uint32_t>(t))));
    ASSERT_EQ(read.back().m_files.size(), 1u);
    const RecoveredFile& file = read.back().m_files[0];
    ASSERT_EQ(file.m_records.size(), static_cast<size_t>(kRecords));
    ASSERT_EQ(file.m_copies.size(), file.m_records.size());
    const Count alone = Score(file, m_records);
    // Each take alone leaves the records its dropouts hit BAD.
    EXPECT_LE(alone.m_ok, kRecords - static_cast<int>(takes[t].m_dropouts.size() / 2));
    EXPECT_EQ(alone.m_wrong, 0);
  }
  std::vector<FusionCapture> captures;
  for (const RecoveredTape& tape : read) captures.push_back({&tape});
  const FusedTape fused = FuseCaptures(captures);
  ASSERT_EQ(fused.m_tape.m_files.size(), 1u);
  for (const CaptureVerdict& verdict : fused.m_captures) {
    EXPECT_EQ(verdict.m_fit, CaptureFit::Fused);
    EXPECT_EQ(verdict.m_filesMatched, 1);
  }
  const RecoveredFile& file = fused.m_tape.m_files[0];
  const Count together = Score(file, m_records);
  EXPECT_EQ(together.m_ok, kRecords);
  EXPECT_EQ(together.m_wrong, 0);

  // Every capture gave every record its copies; the one whose copies a
  // dropout hit gave record 4 less than the others.
  ASSERT_EQ(fused.m_records.size(), 1u);
  ASSERT_EQ(fused.m_records[0].size(), static_cast<size_t>(kRecords));
  for (const FusedRecord& how : fused.m_records[0]) {
    ASSERT_EQ(how.m_from.size(), 3u);
    double sum = 0;
    for (const Contribution& from : how.m_from) {
      EXPECT_TRUE(from.m_copyA && from.m_copyB);
      sum += from.m_weight;
    }
    EXPECT_NEAR(sum, 1.0, 1e-9);
  }
  const std::vector<Contribution>& four = fused.m_records[0][3].m_from;
  EXPECT_LT(four[1].m_weight, four[0].m_weight);
  EXPECT_LT(four[1].m_weight, four[2].m_weight);
}

TEST_F(FusionTest, ACaptureOfAnotherProgramIsToldAndNotFused) {
  // The other program has as many records: only their contents tell.
  const std::vector<Record> other = RandomRecords(kRecords, kSeed + 1);
  TapeBits otherTape;
  const TapeBits::FileLayout otherLayout = otherTape.File(other);
  const RecoveredTape ours = Read(Transmit(m_tape, m_layout, Take("ours", {3}, 16), kSeed));
  const RecoveredTape theirs =
      Read(Transmit(otherTape, otherLayout, Take("another program", {}, 16), kSeed + 5));
  const std::vector<FusionCapture> captures = {{&ours}, {&theirs}};
  const FusedTape fused = FuseCaptures(captures);
  ASSERT_EQ(fused.m_captures.size(), 2u);
  EXPECT_EQ(fused.m_reference, 1);  // the capture that reads more
  EXPECT_EQ(fused.m_captures[1].m_fit, CaptureFit::Fused);
  EXPECT_EQ(fused.m_captures[0].m_fit, CaptureFit::Different);
  EXPECT_EQ(fused.m_captures[0].m_conflictFile, 0);
  EXPECT_EQ(fused.m_captures[0].m_conflictRecord, 0);
  ASSERT_EQ(fused.m_tape.m_files.size(), 1u);
  // The fused tape is the other program's, read as it is: no record of ours
  // crept in.
  const Count count = Score(fused.m_tape.m_files[0], other);
  EXPECT_EQ(count.m_ok, kRecords);
  EXPECT_EQ(count.m_wrong, 0);
  for (const FusedRecord& how : fused.m_records[0]) {
    for (const Contribution& from : how.m_from) EXPECT_EQ(from.m_capture, 1);
  }
}

// Files of captures matched by their place, count and clean records; made
// by hand, each record's bytes its number in the file and the file's.
RecoveredFile MadeFile(int records, uint8_t tag, std::vector<int> bad = {}) {
  RecoveredFile file;
  file.m_announced = records;
  for (int r = 0; r < records; ++r) {
    RecoveredRecord record;
    record.m_bytes.fill(static_cast<uint8_t>(tag * 16 + r));
    record.m_status = RecordStatus::CopyA;
    record.m_reading = RecordReading::CopyA;
    record.m_pWrong = 1e-12;
    if (std::find(bad.begin(), bad.end(), r) != bad.end()) {
      record.m_status = RecordStatus::Bad;
      record.m_bytes.fill(0xEE);
    }
    file.m_records.push_back(record);
  }
  return file;
}

RecoveredTape MadeTape(std::vector<RecoveredFile> files) {
  RecoveredTape tape;
  tape.m_files = std::move(files);
  return tape;
}

TEST(FusionMatch, FilesAreMatchedByPlaceCountAndCleanRecords) {
  struct Row {
    const char* m_name;
    // The first capture holds files A (3 records) and B (5, one BAD).
    RecoveredTape m_second;
    CaptureFit m_fit;
    int m_matched;
    size_t m_files;  // on the fused tape
  };
  const std::vector<Row> rows = {
      {"the same files", MadeTape({MadeFile(3, 1), MadeFile(5, 2)}), CaptureFit::Fused, 2, 2},
      {"file A missed", MadeTape({MadeFile(5, 2)}), CaptureFit::Fused, 1, 2},
      {"a file before A that the first missed",
       MadeTape({MadeFile(2, 7), MadeFile(3, 1), MadeFile(5, 2)}), CaptureFit::Fused, 2, 3},
      // Nothing clean to compare: the place and the count match it.
      {"file B all BAD", MadeTape({MadeFile(3, 1), MadeFile(5, 2, {0, 1, 2, 3, 4})}),
       CaptureFit::Fused, 2, 2},
      {"file B of another version", MadeTape({MadeFile(3, 1), MadeFile(5, 3)}),
       CaptureFit::Different, 1, 2},
      {"another tape", MadeTape({MadeFile(4, 5)}), CaptureFit::Different, 0, 2},
      {"nothing found", MadeTape({}), CaptureFit::Empty, 0, 2},
  };
  const RecoveredTape first = MadeTape({MadeFile(3, 1), MadeFile(5, 2, {1})});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m_name);
    const std::vector<FusionCapture> captures = {{&first}, {&row.m_second}};
    const FusedTape fused = FuseCaptures(captures);
    ASSERT_EQ(fused.m_captures.size(), 2u);
    // The reference is the capture that reads more records.
    ASSERT_TRUE(fused.m_reference == 0 || fused.m_reference == 1);
    const CaptureVerdict& other = fused.m_captures[static_cast<size_t>(1 - fused.m_reference)];
    EXPECT_EQ(other.m_fit, row.m_fit);
    EXPECT_EQ(other.m_filesMatched, row.m_matched);
    EXPECT_EQ(fused.m_tape.m_files.size(), row.m_files);
    // No fused record is called good with bytes that no capture read clean.
    for (const RecoveredFile& file : fused.m_tape.m_files) {
      for (const RecoveredRecord& record : file.m_records) {
        if (record.IsOk()) {
          EXPECT_NE(record.m_bytes[0], 0xEE);
        }
      }
    }
  }
}

// The two channels of a stereo recording, each with its own dropouts, read
// side by side with --channel auto (and apart with left or right).
class TwoChannelTest : public FusionTest {
 protected:
  std::string StereoWav() {
    const std::vector<float> left =
        Transmit(m_tape, m_layout, Take("left", {2, 5}, 18), kSeed + 11);
    const std::vector<float> right =
        Transmit(m_tape, m_layout, Take("right", {3, 7}, 15), kSeed + 12);
    EXPECT_EQ(left.size(), right.size());
    std::vector<float> frames;
    for (size_t i = 0; i < std::min(left.size(), right.size()); ++i) {
      frames.push_back(left[i]);
      frames.push_back(right[i]);
    }
    AudioWriter writer;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writer.Open(SF_FORMAT_WAV | SF_FORMAT_PCM_16, static_cast<int>(kSampleRate), 2));
    EXPECT_TRUE(writer.Write(frames));
    EXPECT_TRUE(writer.Finish(bytes));
    return m_dir.Write("stereo.wav", bytes);
  }
  TempDir m_dir;
};

TEST_F(TwoChannelTest, BothChannelsFusedReadEveryRecord) {
  const std::string wav = StereoWav();
  struct Row {
    ChannelChoice m_channel;
    bool m_allRead;
    size_t m_captures;  // in the report: the channels, Start's reading
  };
  const Row rows[] = {
      {ChannelChoice::Auto, true, 2},
      {ChannelChoice::Left, false, 2},  // Start is asked, and cannot help
      {ChannelChoice::Right, false, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.m_channel));
    const std::unique_ptr<Session> session = CreateSession();
    Host host;
    const RecoverResult result = RecoverRecording(*session, host, wav, row.m_channel);
    ASSERT_TRUE(result.m_outcome) << result.m_outcome.Message();
    ASSERT_EQ(result.m_tape.m_files.size(), 1u);
    const Count count = Score(result.m_tape.m_files[0], m_records);
    EXPECT_EQ(count.m_wrong, 0);
    EXPECT_EQ(count.m_ok == kRecords, row.m_allRead);
    EXPECT_EQ(result.AllGood(), row.m_allRead);
    ASSERT_EQ(result.m_captures.size(), row.m_captures);
    if (row.m_channel == ChannelChoice::Auto) {
      // The stronger channel first.
      EXPECT_EQ(result.m_captures[0].m_channel + result.m_captures[1].m_channel, 1);
      EXPECT_EQ(CaptureName(result.m_captures[1]),
                result.m_captures[1].m_channel == 0 ? "stereo.wav (left)" : "stereo.wav (right)");
    } else {
      EXPECT_TRUE(result.m_captures[1].m_start);
    }
  }
}

// A tape file is a capture like a recording: a CSW of the program, fused
// with a take that loses record 3 to a dropout, gives every record.
TEST_F(TwoChannelTest, ATapeFileFusesWithARecording) {
  AudioWriter writer;
  std::vector<uint8_t> wavBytes;
  EXPECT_TRUE(writer.Open(SF_FORMAT_WAV | SF_FORMAT_PCM_16, static_cast<int>(kSampleRate), 1));
  EXPECT_TRUE(writer.Write(Transmit(m_tape, m_layout, Take("1", {2}, 16), 3)));
  EXPECT_TRUE(writer.Finish(wavBytes));
  const std::string wav = m_dir.Write("take.wav", wavBytes);
  Bytes image;
  for (const Record& record : m_records) image.insert(image.end(), record.begin(), record.end());
  TapeModel model;
  model.m_files.push_back(TapeFileOf(ProgramFiad("P", image)));
  Bytes cswBytes;
  ASSERT_TRUE(WriteTapeCsw(model, CswOptions{}, [&](std::span<const uint8_t> piece) {
    cswBytes.insert(cswBytes.end(), piece.begin(), piece.end());
  }));
  const std::string csw = m_dir.Write("tape.csw", cswBytes);

  // The take alone leaves record 3 BAD.
  const ToolRun alone = RunTool({"recover", wav, "-o", m_dir.File("alone")});
  EXPECT_EQ(alone.m_status, cli::kExitFailed) << alone.m_out;

  const std::string out = m_dir.File("out");
  const std::string json = m_dir.File("report.json");
  const ToolRun run = RunTool({"recover", wav, csw, "--merge", "-o", out, "--report", json});
  EXPECT_EQ(run.m_status, cli::kExitOk) << run.m_out << run.m_err;
  const Bytes fiad = ReadAll((fs::path(out) / "TAPE1.FIAD").string());
  ASSERT_EQ(fiad.size(), 128u + kRecords * kRecordBytes);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), fiad.begin() + 128));
  std::string text;
  for (uint8_t c : ReadAll(json)) text.push_back(static_cast<char>(c));
  const nlohmann::json report = nlohmann::json::parse(text);
  const nlohmann::json& captures = report["inputs"][0]["captures"];
  ASSERT_GE(captures.size(), 2u) << text;
  EXPECT_EQ(captures[1]["path"], csw);
  EXPECT_EQ(captures[1]["fit"], "fused");
  EXPECT_EQ(captures[1]["read"], kRecords);
  const nlohmann::json& third = report["inputs"][0]["files"][0]["records"][2]["from"];
  ASSERT_EQ(third.size(), 2u);
  EXPECT_EQ(third[1]["copies"], "AB");  // only the tape file reached it whole
}

// The command line: --merge matches and fuses the takes, writes one set of
// FIADs and a report that says who gave what; a take of another program is
// reported and not fused.
TEST_F(TwoChannelTest, MergeOnTheCommandLineReportsEveryCapture) {
  const auto write = [&](const std::string& name, const std::vector<float>& samples) {
    AudioWriter writer;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writer.Open(SF_FORMAT_WAV | SF_FORMAT_PCM_16, static_cast<int>(kSampleRate), 1));
    EXPECT_TRUE(writer.Write(samples));
    EXPECT_TRUE(writer.Finish(bytes));
    return m_dir.Write(name, bytes);
  };
  const std::string one = write("one.wav", Transmit(m_tape, m_layout, Take("1", {2}, 16), 3));
  const std::string two = write("two.wav", Transmit(m_tape, m_layout, Take("2", {6}, 16), 4));
  TapeBits otherTape;
  const std::vector<Record> other = RandomRecords(kRecords, kSeed + 1);
  const TapeBits::FileLayout otherLayout = otherTape.File(other);
  const std::string three =
      write("three.wav", Transmit(otherTape, otherLayout, Take("other", {}, 20), 5));
  const std::string out = m_dir.File("out");
  const std::string json = m_dir.File("report.json");
  const ToolRun run = RunTool({"recover", one, two, three, "--merge", "-o", out, "--report", json});
  EXPECT_EQ(run.m_status, 0) << run.m_out << run.m_err;
  EXPECT_NE(run.m_out.find("Capture 3: three.wav: 1 file, 8 records, 8 read; another tape or "
                           "another version of a program (its file 1, record 1 reads otherwise); "
                           "not fused"),
            std::string::npos)
      << run.m_out;
  // One reading: the FIADs go into DIR itself, and hold this tape's records.
  const Bytes fiad = ReadAll((fs::path(out) / "TAPE1.FIAD").string());
  ASSERT_EQ(fiad.size(), 128u + kRecords * kRecordBytes);
  for (int r = 0; r < kRecords; ++r) {
    EXPECT_TRUE(
        std::equal(m_records[r].begin(), m_records[r].end(), fiad.begin() + 128 + r * kRecordBytes))
        << "record " << r + 1;
  }
  EXPECT_FALSE(fs::exists(fs::path(out) / "one"));

  std::string text;
  for (uint8_t c : ReadAll(json)) text.push_back(static_cast<char>(c));
  const nlohmann::json report = nlohmann::json::parse(text);
  ASSERT_EQ(report["inputs"].size(), 1u);
  const nlohmann::json& input = report["inputs"][0];
  ASSERT_EQ(input["merged"].size(), 3u);
  ASSERT_EQ(input["captures"].size(), 3u);
  EXPECT_EQ(input["captures"][0]["fit"], "fused");
  EXPECT_EQ(input["captures"][1]["fit"], "fused");
  EXPECT_EQ(input["captures"][2]["fit"], "different");
  EXPECT_EQ(input["captures"][2]["conflict"]["record"], 1);
  const nlohmann::json& records = input["files"][0]["records"];
  ASSERT_EQ(records.size(), static_cast<size_t>(kRecords));
  for (const nlohmann::json& record : records) {
    EXPECT_NE(record["status"], "bad");
    ASSERT_EQ(record["from"].size(), 2u);  // the two takes of this tape
    EXPECT_EQ(record["from"][0]["copies"], "AB");
    const double sum =
        record["from"][0]["weight"].get<double>() + record["from"][1]["weight"].get<double>();
    EXPECT_NEAR(sum, 1.0, 0.002);
  }
  // Record 2, hit on take one, rests on take two.
  EXPECT_LT(records[1]["from"][0]["weight"].get<double>(), 0.5);
}

}  // namespace
}  // namespace tavlin::test

namespace tavlin::test {
namespace {

// Start's reading of a record weighed against soft bits that lean to the
// right bytes but cannot vouch for them: twelve bits of one copy weak.
class HardReadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 random(77);
    for (uint8_t& byte : m_truth) byte = static_cast<uint8_t>(random() & 0xFF);
    m_soft = HardCopies(m_truth);
    for (float& llr : m_soft.m_a.m_llrs) llr *= 24;
    for (int i = 0; i < 12; ++i) m_soft.m_a.m_llrs[static_cast<size_t>(i * 41 + 3)] *= 0.05f;
    RecoveredRecord own;
    FusedRecord how;
    const FusionInput alone[] = {{&own, &m_soft, 0, false, 1}};
    own = DecideFusedRecord(alone, how);
    // The fixture's own precondition: the soft bits alone leave it BAD, with
    // the right bytes as their best guess.
    ASSERT_FALSE(own.IsOk());
    ASSERT_EQ(own.m_bytes, m_truth);
    m_own = own;
  }

  RecoveredRecord WithStart(const RecordBytes& start, double errors, FusedRecord& how) {
    const RecordCopies hard = HardCopies(start);
    const FusionInput inputs[] = {{&m_own, &m_soft, 0, false, 1},
                                  {nullptr, &hard, 1, true, errors}};
    return DecideFusedRecord(inputs, how);
  }

  RecordBytes m_truth{};
  RecordCopies m_soft;
  RecoveredRecord m_own;
};

TEST_F(HardReadingTest, StartTipsOnlyWhatTheSoftBitsLeanTo) {
  // Other bytes that keep the checksum: one byte up, another down, where the
  // soft bits are sure.
  RecordBytes other = m_truth;
  other[10] = static_cast<uint8_t>(other[10] + 1);
  other[50] = static_cast<uint8_t>(other[50] - 1);
  struct Row {
    const char* m_name;
    const RecordBytes* m_start;
    double m_errors;  // the share of Start's records on the tape that failed
    bool m_accepted;
  };
  const Row rows[] = {
      {"Start reads the tape well and agrees", &m_truth, 1e-3, true},
      {"Start fails often on this tape", &m_truth, 0.4, false},
      {"Start reads what the sure bits deny", &other, 1e-3, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m_name);
    FusedRecord how;
    const RecoveredRecord record = WithStart(*row.m_start, row.m_errors, how);
    EXPECT_EQ(record.IsOk(), row.m_accepted);
    EXPECT_EQ(how.m_takenFrom, row.m_accepted ? 1 : -1);
    if (record.IsOk()) {
      EXPECT_EQ(record.m_bytes, m_truth);
      EXPECT_LT(record.m_pWrong, kAcceptPWrong);
    }
    // Start's bits are no part of the evidence: the soft copy is all of it.
    ASSERT_EQ(how.m_from.size(), 2u);
    EXPECT_DOUBLE_EQ(how.m_from[0].m_weight, 1.0);
  }
}

}  // namespace
}  // namespace tavlin::test
