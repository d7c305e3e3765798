// Program text stored in the FIAD list: the name it proposes and how it is
// asked, what the log says, the errors, and a .txt or .bas file opened.
#include <gtest/gtest.h>

#include "FiadTestFiles.h"
#include "ListingFixtures.h"
#include "ScriptedHost.h"
#include "basic/ProgramFiad.h"
#include "session/OpenCommand.h"
#include "session/ProgramText.h"
#include "session/Session.h"
#include "viewer/Listing.h"

namespace tavlin {
namespace {

const std::string kProgram = "10 PRINT \"HI\"\n20 GOTO 10\n";

class ProgramTextTest : public ::testing::Test {
 protected:
  std::string Text(const std::string& name, const std::string& text) {
    return m_dir.Write(name, test::Bytes(text.begin(), text.end()));
  }
  test::TempDir m_dir;
  std::unique_ptr<Session> m_session = CreateSession();
  ScriptedHost m_host;
};

TEST(ProgramTextNames, FileNamesProposeFiadNames) {
  const std::pair<const char*, const char*> names[] = {
      {"/some/where/game.bas", "GAME"},
      {"Space Race.TXT", "SPACERACE"},
      {"a.long.name.for.it.txt", "ALONGNAMEF"},
      {"verylongprogramname.bas", "VERYLONGPR"},
      {" .bas", "PROGRAM"},
  };
  for (const auto& [path, name] : names) EXPECT_EQ(ProgramNameFromFile(path), name) << path;
}

TEST_F(ProgramTextTest, StoresTheProgramUnderTheNameAskedAsRenameAsks) {
  test::PutPlainFiad(*m_session, 1, "TAKEN", {0});
  m_session->m_fiads.m_items.push_back("TAKEN");
  const std::string path = Text("game.bas", kProgram + "10 PRINT \"HO\"\n");
  m_host.m_textAnswers = {"TAKEN", "MYGAME"};
  const ImportResult result = StoreProgramText(*m_session, m_host, path, true);
  ASSERT_TRUE(result.m_outcome) << result.m_outcome.Message();
  EXPECT_EQ(result.m_name, "MYGAME");
  ASSERT_GE(result.m_slot, 1);
  const std::vector<ScriptedHost::Event> expected = {
      {"AskText", "Enter name for FIAD", "Enter new name of FIAD (10 chars max)", "GAME"},
      {"Message", "Tavlin - Warning", "FIAD with that name exists!", ""},
      {"AskText", "Enter name for FIAD", "Enter new name of FIAD (10 chars max)", "TAKEN"},
  };
  EXPECT_EQ(m_host.m_events, expected);
  EXPECT_EQ(m_session->m_fiads.m_items.front(), "MYGAME");
  EXPECT_EQ(SlotName(m_session->m_fiads, result.m_slot), "MYGAME");
  const std::string bytes = std::to_string(result.m_programBytes);
  EXPECT_EQ(m_session->m_log.Text(),
            "\r\ngame.bas: 2 lines of TI BASIC, " + bytes +
                " bytes.\r\n"
                "game.bas:3: line 10: the line was given before, in text line 1; this one is "
                "kept\r\n"
                "\r\nFIAD stored as: MYGAME\r\n\r\n");

  // The stored FIAD lists as the text reads.
  m_session->m_listing.m_textOnlyMode = true;
  ShowBasicListing(m_session->m_listing, m_session->m_fiads, ListingWorkBuffer(m_session->m_tape),
                   result.m_slot);
  EXPECT_EQ(m_session->m_listing.m_text, "10 PRINT \"HO\"\r\n20 GOTO 10\r\n");
}

TEST_F(ProgramTextTest, ACancelledNameStoresNothing) {
  const std::string path = Text("game.bas", kProgram);
  m_host.m_textAnswers = {std::nullopt};
  const ImportResult result = StoreProgramText(*m_session, m_host, path, true);
  EXPECT_TRUE(result.m_cancelled);
  EXPECT_EQ(result.m_slot, -1);
  EXPECT_TRUE(m_session->m_fiads.m_items.empty());
  EXPECT_EQ(m_session->m_log.Text(), "");
}

TEST_F(ProgramTextTest, ErrorsAreShownAndNothingIsStored) {
  const std::string path = Text("bad.txt", "10 PRINT \"A\n");
  const ImportResult result = ImportProgramTextCommand(*m_session, m_host, path);
  EXPECT_EQ(result.m_slot, -1);
  EXPECT_TRUE(m_session->m_fiads.m_items.empty());
  ASSERT_EQ(m_host.Messages().size(), 1u);
  EXPECT_EQ(m_host.m_events.front().m_title, std::string(kImportTitle));
  EXPECT_EQ(m_host.Messages()[0],
            "The text was not stored as a program:\r\n\r\n"
            "bad.txt:1:10: line 10: the string has no closing quote\r\n");
  // Twenty errors at the most, then how many more.
  std::string many;
  for (int n = 1; n <= 25; ++n) many += std::to_string(n) + " A$=\"\n";
  const std::string manyPath = Text("many.txt", many);
  const ImportResult more = StoreProgramText(*m_session, m_host, manyPath, false);
  EXPECT_TRUE(more.m_outcome.Message().ends_with(
      "many.txt:20:7: line 20: the string has no closing quote\r\n... and 5 more\r\n"));
}

TEST_F(ProgramTextTest, OpeningATextFileImportsIt) {
  const std::string path = Text("hello.txt", kProgram);
  m_host.m_textAnswers = {"HELLO"};
  const OpenResult opened = OpenCommand(*m_session, m_host, path);
  EXPECT_EQ(opened.m_kind, OpenKind::Fiad);
  ASSERT_EQ(opened.m_fiads.size(), 1u);
  EXPECT_EQ(opened.m_fiads[0].m_name, "HELLO");
  ASSERT_EQ(opened.m_slots.size(), 1u);
  EXPECT_GE(opened.m_slots[0], 1);
  // The registry knows program text by its lines, not by its name.
  const std::string unnamed = Text("RACE", kProgram);
  m_host.m_textAnswers = {"RACE"};
  const OpenResult race = OpenCommand(*m_session, m_host, unnamed);
  EXPECT_EQ(race.m_format, kProgramTextFormatName);
  EXPECT_EQ(race.m_kind, OpenKind::Fiad);
  ASSERT_EQ(race.m_fiads.size(), 1u);
  EXPECT_EQ(race.m_fiads[0].m_name, "RACE");
  EXPECT_NE(m_session->m_log.Text().find("RACE: 2 lines of TI BASIC"), std::string::npos);
  // A text that does not tokenise ends in the import's box, not the Open one's.
  const std::string bad = Text("bad.bas", "PRINT\n");
  const OpenResult refused = OpenCommand(*m_session, m_host, bad);
  EXPECT_EQ(refused.m_kind, OpenKind::Rejected);
  EXPECT_EQ(m_host.m_events.back().m_title, std::string(kImportTitle));
}

}  // namespace
}  // namespace tavlin
