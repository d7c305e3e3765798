// What the FIAD table says beside a name: the kind of program or file, its
// bytes and its records; and the names a box of tapes gives its files.
#include <gtest/gtest.h>

#include "basic/FiadFacts.h"
#include "basic/ProgramFiad.h"
#include "basic/Tokenizer.h"
#include "fiad/FiadList.h"

namespace tavlin {
namespace {

Fiad Program(std::string_view text, ProgramFileOptions options = {}) {
  const TokenizedProgram program = TokenizeProgram(text);
  EXPECT_TRUE(program.Ok());
  ProgramFiadBuild built = BuildProgramFiad("PROG", program.m_lines, options);
  EXPECT_TRUE(built.m_outcome) << built.m_outcome.Message();
  return built.m_fiad;
}

TEST(FiadFacts, KindOfEachProgramAndFile) {
  const struct {
    const char* m_what;
    Fiad m_fiad;
    std::string m_kind;
  } cases[] = {
      {"TI BASIC", Program("10 PRINT \"A::B\"\n20 GOTO 10\n"), "TI BASIC"},
      {"a separator", Program("10 PRINT 1::PRINT 2\n"), "Extended BASIC"},
      {"an Extended BASIC keyword", Program("10 ACCEPT AT(1,1):A$\n"), "Extended BASIC"},
      {"protected", Program("10 PRINT 1\n", {ProgramForm::kImage, true, std::nullopt, false}),
       "Extended BASIC, protected"},
      {"long format", Program("10 PRINT 1\n", {ProgramForm::kLong, false, std::nullopt, false}),
       "Extended BASIC long format"},
      {"merge format", Program("10 PRINT 1\n", {ProgramForm::kMerge, false, std::nullopt, false}),
       "Extended BASIC MERGE"},
      {"no program", ProgramFiad("X", std::vector<uint8_t>(64, 0x55)), "PROGRAM"},
  };
  for (const auto& c : cases) EXPECT_EQ(FiadKindText(c.m_fiad), c.m_kind) << c.m_what;

  Fiad data;
  data.m_flags = FileFlags(FileFlags::kVariable);
  data.m_recordLength = 80;
  EXPECT_EQ(FiadKindText(data), "DIS/VAR 80");
}

TEST(FiadFacts, BytesAndRecords) {
  Fiad program = ProgramFiad("P", std::vector<uint8_t>(3 * 64, 1));
  EXPECT_EQ(FiadByteCount(program), 192);
  EXPECT_EQ(FiadRecordCount(program), 3);
  program.m_eofOffset = 0;  // all of the last sector
  EXPECT_EQ(FiadByteCount(program), 256);
  EXPECT_EQ(FiadRecordCount(program), 4);

  Fiad fixed;
  fixed.m_flags = FileFlags(0);
  fixed.m_recordLength = 80;
  fixed.m_sectors = 4;
  fixed.m_level3Records = 11;
  EXPECT_EQ(FiadRecordCount(fixed), 11);

  // Variable records: a length byte each, the sector ended by >FF.
  Fiad variable;
  variable.m_flags = FileFlags(FileFlags::kVariable);
  variable.m_recordLength = 80;
  variable.m_sectors = 1;
  variable.m_eofOffset = 9;
  variable.m_data = {3, 'A', 'B', 'C', 2, 'D', 'E', 0xFF, 0};
  variable.m_data.resize(256, 0);
  EXPECT_EQ(FiadRecordCount(variable), 2);
  EXPECT_EQ(FiadByteCount(variable), 9);
}

TEST(FiadFacts, ABoxOfTapesNamesFilesAfterTheirRecording) {
  const struct {
    const char* m_file;
    int m_number;
    const char* m_name;
  } cases[] = {
      {"side a.wav", 1, "SIDEA-1"},
      {"/tapes/Games_2.flac", 3, "GAMES_2-3"},
      {"LONGTAPENAME.wav", 12, "LONGTAP-12"},
      {"...wav", 1, "TAPE-1"},
      {"Tape 03 - Games.ogg", 1, "TAPE03-G-1"},
  };
  for (const auto& c : cases) {
    const std::string name = StemFiadName(RecordingStem(c.m_file), c.m_number);
    EXPECT_EQ(name, c.m_name) << c.m_file;
    EXPECT_LE(name.size(), size_t{kFiadNameLength});
  }
}

}  // namespace
}  // namespace tavlin
