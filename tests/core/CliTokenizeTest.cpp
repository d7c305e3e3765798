// tavlin-cli tokenize, and encode of a program text: the FIADs and recordings
// they write, what they say, and what they refuse.
#include <gtest/gtest.h>

#include <filesystem>

#include "Cli.h"
#include "CliRun.h"
#include "FiadTestFiles.h"
#include "basic/ProgramFiad.h"
#include "basic/Tokenizer.h"
#include "fiad/FiadFile.h"

namespace tavlin {
namespace {

using test::Bytes;
using test::RunTool;
using test::ToolRun;

const std::string kProgram =
    "10 REM  A PROGRAM  \n"
    "20 FOR I=1 TO 10 :: PRINT \"I=\";I :: NEXT I\n"
    "30 IF I>5 THEN 10 ELSE 40\n"
    "40 END\n";

Bytes AsBytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

class CliTokenizeTest : public ::testing::Test {
 protected:
  std::string Text(const std::string& name, std::string_view text) {
    return m_dir.Write(name, AsBytes(text));
  }
  test::TempDir m_dir;
};

TEST_F(CliTokenizeTest, WritesTheFiadOfEachForm) {
  const std::string input = Text("game.bas", kProgram);
  const std::vector<ProgramLine> lines = TokenizeProgram(kProgram).m_lines;
  struct Case {
    std::vector<std::string> m_options;
    std::string m_name;
    ProgramFileOptions m_file;
  };
  const Case cases[] = {
      {{}, "GAME", {ProgramForm::kImage, false, std::nullopt, false}},
      {{"--tifiles", "--name", "HELLO"}, "HELLO", {ProgramForm::kImage, false, std::nullopt, true}},
      {{"--protect", "--top", ">3FFF"}, "GAME", {ProgramForm::kImage, true, 0x3FFF, false}},
      {{"--top=0xffff", "--long"}, "GAME", {ProgramForm::kLong, false, 0xFFFF, false}},
      {{"--long", "--tifiles"}, "GAME", {ProgramForm::kLong, false, std::nullopt, true}},
      {{"--merge"}, "GAME", {ProgramForm::kMerge, false, std::nullopt, false}},
  };
  int k = 0;
  for (const Case& c : cases) {
    const std::string out = m_dir.File("out" + std::to_string(k++));
    std::vector<std::string> args = {"tokenize", input, "-o", out};
    args.insert(args.end(), c.m_options.begin(), c.m_options.end());
    const ToolRun run = RunTool(args);
    ASSERT_EQ(run.m_status, 0) << run.m_err;
    EXPECT_EQ(run.m_err, "");
    const ProgramFiadBuild expected = BuildProgramFiad(c.m_name, lines, c.m_file);
    EXPECT_EQ(test::ReadAll(out), FiadFileBytes(expected.m_fiad)) << out;
  }
  const ToolRun run = RunTool({"tokenize", input, "-o", m_dir.File("said")});
  EXPECT_EQ(run.m_out, m_dir.File("said") + ": GAME, 4 lines of Extended BASIC, " +
                           std::to_string(ProgramImageLength(lines)) +
                           " bytes as a program image\n");
}

TEST_F(CliTokenizeTest, WarnsOfALineGivenTwice) {
  const std::string input = Text("twice.txt", "10 PRINT 1\n10 PRINT 2\n");
  const ToolRun run = RunTool({"tokenize", input, "-o", m_dir.File("twice")});
  ASSERT_EQ(run.m_status, 0);
  EXPECT_EQ(run.m_err, "tavlin-cli tokenize: warning: " + input +
                           ":2: line 10: the line was given before, in text line 1; this one "
                           "is kept\n");
}

TEST_F(CliTokenizeTest, RefusalsWriteNothing) {
  const std::string good = Text("good.txt", kProgram);
  const std::string bad = Text("bad.txt", "10 PRINT \"A\n20 GOTO 0\n");
  const std::string taken = m_dir.Write("taken", AsBytes("old"));
  const std::string out = m_dir.File("new");
  struct Case {
    std::vector<std::string> m_args;
    std::string m_err;  // the start of what is said
  };
  const Case cases[] = {
      {{"tokenize", bad, "-o", out},
       "tavlin-cli tokenize: " + bad + ":1:10: line 10: the string has no closing quote\n" +
           "tavlin-cli tokenize: " + bad +
           ":2:9: line 20: the line number 0 is outside 1 to 32767\n" +
           "tavlin-cli tokenize: nothing was written\n"},
      {{"tokenize", good, "-o", out, "--long", "--merge"},
       "tavlin-cli tokenize: --long and --merge are two forms of the program; give one\n"},
      {{"tokenize", good, "-o", out, "--merge", "--protect"},
       "tavlin-cli tokenize: a MERGE file has neither a check word nor a top; --protect and "
       "--top go with a program image or --long\n"},
      {{"tokenize", good, "-o", out, "--top", "37D7H"},
       "tavlin-cli tokenize: --top takes an address in hexadecimal from >0000 to >FFFF (>3FFF, "
       "0x3FFF or 3FFF), not '37D7H'\n"},
      {{"tokenize", good, "-o", out, "--name", "TWO WORDS"},
       "tavlin-cli tokenize: --name 'TWO WORDS': a FIAD's name holds no blank, no '.' and no "
       "control character\n"},
      {{"tokenize", good, "-o", out, "--top", ">0040"},
       "tavlin-cli tokenize: " + good + ": the program takes "},
      {{"tokenize", good, "-o", taken}, "tavlin-cli tokenize: '" + taken + "' exists; give "},
      {{"tokenize", m_dir.File("none.txt"), "-o", out},
       "tavlin-cli tokenize: cannot read '" + m_dir.File("none.txt") + "'"},
      {{"tokenize", good}, "tavlin-cli tokenize: where to? (-o OUT.FIAD)\n"},
      {{"tokenize", good, "-o", out, "--top"}, "tavlin-cli tokenize: --top needs an address\n"},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunTool(c.m_args);
    EXPECT_EQ(run.m_status, 2) << c.m_err;
    EXPECT_EQ(run.m_err.substr(0, c.m_err.size()), c.m_err);
    EXPECT_FALSE(std::filesystem::exists(out)) << c.m_err;
    EXPECT_EQ(test::ReadAll(taken), AsBytes("old"));
  }
}

// A program text recorded and read back: the decoder gives the tokenised
// image again, and its listing is the text as the listing wrote it.
TEST_F(CliTokenizeTest, TextToRecordingAndBack) {
  std::vector<std::pair<std::string, std::string>> programs = {{"typed.txt", kProgram}};
  const std::string corpus = std::string(TAVLIN_CORPUS_DIR) + "/fiad/xdt99_disks/COMMENTS.tfi";
  if (std::filesystem::exists(corpus)) {
    const ToolRun listed = RunTool({"list", corpus});
    ASSERT_EQ(listed.m_status, 0);
    programs.push_back({"comments.txt", listed.m_out});
  }
  for (const auto& [name, text] : programs) {
    const std::string input = Text(name, text);
    const std::string fiad = m_dir.File(name + ".fiad");
    ASSERT_EQ(RunTool({"tokenize", input, "-o", fiad}).m_status, 0);
    const ToolRun encoded = RunTool({"encode", input, "-o", m_dir.File(name + ".wav")});
    ASSERT_EQ(encoded.m_status, 0) << encoded.m_err;
    const std::string folder = m_dir.File(name + ".out");
    const ToolRun decoded = RunTool({"decode", m_dir.File(name + ".wav"), "-o", folder});
    ASSERT_EQ(decoded.m_status, 0) << decoded.m_err;
    const Bytes tokenized = test::ReadAll(fiad);
    const Bytes tape = test::ReadAll(folder + "/TAPE1.FIAD");
    const FiadRead read = ReadFiad(tokenized, "P");
    ASSERT_TRUE(read.m_fiad.has_value());
    const ReadProgram written = ReadProgramFiad(*read.m_fiad);
    ASSERT_TRUE(written.m_outcome);
    const size_t image =
        static_cast<size_t>(written.m_top - written.m_table.m_start + 1 + kImageHeaderBytes);
    ASSERT_GE(tape.size(), 128 + image);
    EXPECT_TRUE(
        std::equal(tokenized.begin() + 128, tokenized.begin() + 128 + image, tape.begin() + 128))
        << name;
    const ToolRun relisted = RunTool({"list", folder + "/TAPE1.FIAD"});
    ASSERT_EQ(relisted.m_status, 0);
    if (name == "comments.txt") {
      EXPECT_EQ(relisted.m_out, text);
      // The original's bytes too: its lines lie as a TI lays them out.
      const Bytes original = test::ReadAll(corpus);
      EXPECT_TRUE(
          std::equal(original.begin() + 128, original.begin() + 128 + image, tape.begin() + 128));
    } else {
      EXPECT_EQ(relisted.m_out, RunTool({"list", fiad}).m_out);
    }
  }
}

// A program longer than a tape file's 255 records does not fit the console's
// memory under >37D7 either, which is said first; tokenised into the long
// form, its FIAD is refused with the tape's limit.
TEST_F(CliTokenizeTest, EncodeRefusesAProgramLongerThanATape) {
  // 130 lines of 120 characters of DATA: more than 255 records of 64 bytes.
  std::string text;
  for (int n = 1; n <= 130; ++n)
    text += std::to_string(n) + " DATA " + std::string(120, 'X') + "\n";
  const std::string input = Text("long.txt", text);
  const int bytes = ProgramImageLength(TokenizeProgram(text).m_lines);
  ASSERT_GT((bytes + 63) / 64, 255);
  const std::string out = m_dir.File("long.wav");
  const ToolRun run = RunTool({"encode", input, "-o", out});
  EXPECT_EQ(run.m_status, 2);
  EXPECT_EQ(run.m_err, "tavlin-cli encode: '" + input +
                           "' cannot be opened as a BASIC program text: the program takes " +
                           std::to_string(bytes - 8) +
                           " bytes of memory; from >0000 to >37D7 there are only 14296\n");
  EXPECT_FALSE(std::filesystem::exists(out));

  const std::string fiad = m_dir.File("LONG.FIAD");
  ASSERT_EQ(RunTool({"tokenize", input, "-o", fiad, "--long"}).m_status, 0);
  const ToolRun tape = RunTool({"encode", fiad, "-o", out});
  EXPECT_EQ(tape.m_status, 2);
  const FiadRead read = ReadFiad(test::ReadAll(fiad), "LONG.FIAD", kLongProgramFiadMaxLength);
  ASSERT_TRUE(read.m_fiad) << read.m_reason;
  const int records = TapeRecords(*read.m_fiad);
  EXPECT_EQ(tape.m_err, "tavlin-cli encode: This FIAD needs " + std::to_string(records) +
                            " records, but a tape can announce at most 255; no recording was "
                            "written.\n");
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace tavlin
