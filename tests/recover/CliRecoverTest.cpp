// tavlin-cli recover: the FIADs it writes, its JSON report in the exact shape
// scripts rely on, several recordings into folders of their own, and exit
// statuses that say whether every record came through.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>

#include "Cli.h"
#include "core/CliRun.h"
#include "core/FiadTestFiles.h"
#include "core/TapeRecording.h"

namespace tavlin::test {
namespace {

namespace fs = std::filesystem;

// Record 2 of three with sixteen bits turned over in both copies: no reading
// and no repair can make it right.
void SpoilRecordTwo(TapeBits& tape, const TapeBits::FileLayout& layout) {
  for (int copy = 0; copy < 2; ++copy) {
    for (int bit = 0; bit < 16; ++bit) tape.Flip(layout.DataBit(2, copy, 20, 0) + bit);
  }
}

class CliRecoverTest : public ::testing::Test {
 protected:
  std::string Tape(const std::string& name, Damage damage = nullptr) {
    return m_dir.Write(name, PatternTapeWav(3, WaveTableId::Sine, damage));
  }
  TempDir m_dir;
};

TEST_F(CliRecoverTest, OneRecordingGivesItsFiadsAndTheReport) {
  const std::string wav = Tape("side-a.wav");
  const std::string out = m_dir.File("out");
  const std::string json = m_dir.File("report.json");
  const ToolRun run = RunTool({"recover", wav, "-o", out, "--report", json});
  ASSERT_EQ(run.m_status, cli::kExitOk) << run.m_err;
  EXPECT_NE(run.m_out.find("Recover: side-a.wav\n"), std::string::npos) << run.m_out;
  EXPECT_NE(run.m_out.find("File 1 (TAPE1) at "), std::string::npos) << run.m_out;
  const Bytes fiad = ReadAll(out + "/TAPE1.FIAD");
  ASSERT_EQ(fiad.size(), 128u + 256u);
  std::vector<Record> records;
  for (int r = 1; r <= 3; ++r) records.push_back(PatternRecord(r));
  EXPECT_EQ(Bytes(fiad.begin() + 128, fiad.begin() + 128 + 192), Flatten(records));

  // The JSON, with the numbers that vary taken out.
  std::string report;
  for (uint8_t c : ReadAll(json)) report.push_back(static_cast<char>(c));
  const std::string head = "{\"inputs\":[{\"path\":\"" + wav +
                           "\",\"files\":[{\"name\":\"TAPE1\",\"fiad\":\"" + out +
                           "/TAPE1.FIAD\",\"complete\":true,\"records\":[{\"record\":1,"
                           "\"status\":\"ok\","
                           "\"repaired_bits\":0,\"p_wrong\":";
  EXPECT_EQ(report.substr(0, head.size()), head);
  const std::string tail = "}]}],\"damage\":null}]}\n";
  EXPECT_EQ(report.substr(report.size() - tail.size()), tail);
  EXPECT_NE(report.find("{\"record\":3,\"status\":\"ok\",\"repaired_bits\":0,"), std::string::npos);
}

// A recording cut short inside its file: standard error names the file and
// the records it lacks, the report calls the file not complete, and the
// command fails (its records are BAD) though the FIAD is written.
TEST_F(CliRecoverTest, ARecordingThatEndsInsideAFileSaysWhichAndWhat) {
  const std::string wav = Tape("cut.wav", [](TapeBits& t, const TapeBits::FileLayout& f) {
    t.m_bits.resize(f.Mark(2, 0) - 40);
  });
  const std::string out = m_dir.File("cut");
  const std::string json = m_dir.File("cut.json");
  const ToolRun run = RunTool({"recover", wav, "-o", out, "--report", json});
  EXPECT_EQ(run.m_status, cli::kExitFailed);
  EXPECT_EQ(run.m_err, "tavlin-cli recover: '" + wav +
                           "' ends inside its file 1 (TAPE1): records 2 to 3 of 3 were not found "
                           "before its end\n");
  EXPECT_TRUE(std::filesystem::exists(out + "/TAPE1.FIAD"));
  std::string report;
  for (uint8_t c : ReadAll(json)) report.push_back(static_cast<char>(c));
  EXPECT_NE(report.find("\"fiad\":\"" + out + "/TAPE1.FIAD\",\"complete\":false,"),
            std::string::npos)
      << report;
  // Left BAD, Start was asked too; neither capture reached the record.
  EXPECT_NE(report.find("{\"record\":3,\"status\":\"bad\",\"repaired_bits\":0,\"p_wrong\":1.0,"
                        "\"seconds\":null,\"from\":[{\"capture\":1,\"copies\":\"\","),
            std::string::npos)
      << report;

  // The whole recording: nothing said, every file complete.
  const ToolRun whole = RunTool({"recover", Tape("whole.wav"), "-o", m_dir.File("whole")});
  EXPECT_EQ(whole.m_status, cli::kExitOk);
  EXPECT_EQ(whole.m_err, "");
}

TEST_F(CliRecoverTest, ABadRecordSeveralInputsAndAnUnreadableOne) {
  const std::string good = Tape("good.wav");
  const std::string worn = Tape("worn.wav", SpoilRecordTwo);
  const std::string junk = m_dir.Write("junk.wav", Bytes(50, 'x'));
  const std::string out = m_dir.File("many");
  const std::string json = m_dir.File("many.json");
  const ToolRun run = RunTool({"recover", good, worn, junk, "-o", out, "--report", json});
  EXPECT_EQ(run.m_status, cli::kExitUsage);  // the highest: the unreadable input
  EXPECT_NE(run.m_err.find("tavlin-cli recover: '" + junk + "': The recording cannot be read"),
            std::string::npos)
      << run.m_err;
  EXPECT_TRUE(fs::exists(out + "/good/TAPE1.FIAD"));
  EXPECT_TRUE(fs::exists(out + "/worn/TAPE1.FIAD"));  // its best guess is kept
  std::string report;
  for (uint8_t c : ReadAll(json)) report.push_back(static_cast<char>(c));
  EXPECT_NE(report.find("{\"record\":2,\"status\":\"bad\""), std::string::npos) << report;
  EXPECT_NE(report.find("{\"path\":\"" + junk + "\",\"error\":\"The recording cannot be read"),
            std::string::npos)
      << report;

  // Without the unreadable one the BAD record decides: 1.
  const ToolRun worse = RunTool({"recover", worn, "-o", m_dir.File("worn")});
  EXPECT_EQ(worse.m_status, cli::kExitFailed);
  EXPECT_NE(worse.m_out.find("  Rec #2 at "), std::string::npos);
}

// Several recordings read at once say and write what one at a time does, in
// the order they were given, whatever order the readings end in.
TEST_F(CliRecoverTest, JobsReadAtOnceAndReportInOrder) {
  const std::string junk = m_dir.Write("junk.wav", Bytes(50, 'x'));
  const std::vector<std::string> inputs = {Tape("one.wav"), Tape("two.wav", SpoilRecordTwo), junk,
                                           Tape("four.wav")};
  std::vector<ToolRun> runs;
  std::vector<std::string> reports;
  for (const char* jobs : {"1", "4"}) {
    std::vector<std::string> args = {"recover"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const std::string json = m_dir.File(std::string("jobs") + jobs + ".json");
    args.insert(args.end(),
                {"-o", m_dir.File(std::string("out") + jobs), "--report", json, "--jobs", jobs});
    runs.push_back(RunTool(args));
    std::string text;
    for (uint8_t c : ReadAll(json)) text.push_back(static_cast<char>(c));
    // The FIAD paths name the folder of each run.
    const std::string folder = "/out" + std::string(jobs) + "/";
    for (size_t at; (at = text.find(folder)) != std::string::npos;) {
      text.replace(at, folder.size(), "/OUT/");
    }
    reports.push_back(text);
  }
  EXPECT_EQ(runs[0].m_status, cli::kExitUsage);  // the unreadable input
  EXPECT_EQ(runs[1].m_status, runs[0].m_status);
  EXPECT_EQ(runs[1].m_out, runs[0].m_out);
  EXPECT_EQ(runs[1].m_err, runs[0].m_err);
  EXPECT_EQ(reports[1], reports[0]);
  EXPECT_LT(runs[0].m_out.find("Recover: one.wav"), runs[0].m_out.find("Recover: two.wav"));
  EXPECT_LT(runs[0].m_out.find("Recover: two.wav"), runs[0].m_out.find("Recover: four.wav"));
  EXPECT_TRUE(fs::exists(m_dir.File("out4/four/TAPE1.FIAD")));
  EXPECT_EQ(RunTool({"recover", inputs[0], "--jobs", "0"}).m_status, cli::kExitUsage);
}

TEST_F(CliRecoverTest, RefusalsBeforeAnyWork) {
  const std::string a = Tape("tape.wav");
  fs::create_directories(m_dir.File("b"));
  const std::string b = m_dir.Write("b/tape.flac", Bytes(10, 'x'));
  const ToolRun twins = RunTool({"recover", a, b, "-o", m_dir.File("out")});
  EXPECT_EQ(twins.m_status, cli::kExitUsage);
  EXPECT_EQ(twins.m_err, "tavlin-cli recover: '" + a + "' and '" + b +
                             "' would both be written to '" + m_dir.File("out") +
                             "/tape'; rename one\n");
  EXPECT_FALSE(fs::exists(m_dir.File("out")));

  // An existing FIAD is kept unless --overwrite says.
  ASSERT_TRUE(fs::create_directories(m_dir.File("out")));
  const std::string kept = m_dir.Write("out/TAPE1.FIAD", Bytes{'o', 'l', 'd'});
  const ToolRun again = RunTool({"recover", a, "-o", m_dir.File("out")});
  EXPECT_EQ(again.m_status, cli::kExitUsage);
  EXPECT_EQ(ReadAll(kept), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(RunTool({"recover", a, "-o", m_dir.File("out"), "--overwrite"}).m_status, cli::kExitOk);
  EXPECT_EQ(ReadAll(kept).size(), 128u + 256u);
}

// The recording ends before record 3: it is never reached.
void CutBeforeRecordThree(TapeBits& tape, const TapeBits::FileLayout& layout) {
  tape.m_bits.resize(layout.m_copyGap[3][0]);
}

// The report is JSON whatever the names: a name that is not UTF-8 shows each
// bad byte as U+FFFD and keeps its bytes in hexadecimal beside it, and a record
// the recording never reaches has no place on it ("seconds": null).
TEST_F(CliRecoverTest, TheReportIsJsonWhateverTheNames) {
  const std::string wav = Tape("side\xff\xfe.wav", CutBeforeRecordThree);
  const std::string out = m_dir.File("out");
  const std::string json = m_dir.File("report.json");
  const ToolRun run = RunTool({"recover", wav, "-o", out, "--report", json});
  EXPECT_EQ(run.m_status, cli::kExitFailed) << run.m_err;  // record 3 is BAD
  std::string text;
  for (uint8_t c : ReadAll(json)) text.push_back(static_cast<char>(c));
  const nlohmann::json report = nlohmann::json::parse(text, nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << text;
  const nlohmann::json& input = report["inputs"][0];
  const std::string folder = m_dir.Path().string();
  EXPECT_EQ(input["path"], folder + "/side\xEF\xBF\xBD\xEF\xBF\xBD.wav");
  std::string hex;
  for (const char c : wav) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
    hex += digits;
  }
  EXPECT_EQ(input["path_hex"], hex);
  EXPECT_FALSE(input["files"][0].contains("fiad_hex"));  // a UTF-8 name needs none
  const nlohmann::json& records = input["files"][0]["records"];
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2]["status"], "bad");
  EXPECT_TRUE(records[2]["seconds"].is_null()) << records[2];
  EXPECT_TRUE(records[1]["seconds"].is_number()) << records[1];
}

// Each recording's folder is named after it, made safe as Save All's file
// names are: a recording named "...wav" writes into DIR/_./, not into the
// folder above DIR.
TEST_F(CliRecoverTest, EveryOutputStaysInsideTheFolder) {
  ASSERT_TRUE(fs::create_directories(m_dir.File("in")));
  const std::string dots = Tape("in/...wav");
  const std::string plain = Tape("in/plain.wav");
  const std::string out = m_dir.File("in/out");
  const ToolRun run = RunTool({"recover", dots, plain, "-o", out});
  EXPECT_EQ(run.m_status, cli::kExitOk) << run.m_err;
  EXPECT_TRUE(fs::exists(out + "/_./TAPE1.FIAD"));
  EXPECT_TRUE(fs::exists(out + "/plain/TAPE1.FIAD"));
  EXPECT_FALSE(fs::exists(m_dir.File("in/TAPE1.FIAD")));
}

// The formats tell a FIAD from a recording before Recover is asked to read it.
TEST_F(CliRecoverTest, AFiadIsNoRecording) {
  const std::string fiad = m_dir.Write("GAME", MakePlainFiad("GAME", 896, 3, 64));
  const ToolRun run = RunTool({"recover", fiad, "-o", m_dir.File("out")});
  EXPECT_EQ(run.m_status, cli::kExitUsage);
  EXPECT_EQ(run.m_err, "tavlin-cli recover: '" + fiad + "': it is a FIAD file, not a recording\n");
  EXPECT_FALSE(fs::exists(m_dir.File("out/TAPE1.FIAD")));
}

}  // namespace
}  // namespace tavlin::test
