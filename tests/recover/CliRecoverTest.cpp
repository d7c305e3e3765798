// tavlin-cli recover: the FIADs it writes, its JSON report in the exact shape
// scripts rely on, several recordings into folders of their own, and exit
// statuses that say whether every record came through.
#include <gtest/gtest.h>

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
                           "/TAPE1.FIAD\",\"records\":[{\"record\":1,\"status\":\"ok\","
                           "\"repaired_bits\":0,\"p_wrong\":";
  EXPECT_EQ(report.substr(0, head.size()), head);
  EXPECT_EQ(report.substr(report.size() - 6), "}]}]}\n");
  EXPECT_NE(report.find("{\"record\":3,\"status\":\"ok\",\"repaired_bits\":0,"), std::string::npos);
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
  EXPECT_EQ(RunTool({"recover", a, "-o", m_dir.File("out"), "--overwrite"}).m_status,
            cli::kExitOk);
  EXPECT_EQ(ReadAll(kept).size(), 128u + 256u);
}

}  // namespace
}  // namespace tavlin::test
