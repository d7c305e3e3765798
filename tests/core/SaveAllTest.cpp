// Save All: NAME.FIAD and NAME.TXT for every stored FIAD, file names that stay
// inside the chosen folder, and failures that are reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ListingFixtures.h"
#include "TempDir.h"
#include "fiad/FiadFile.h"
#include "session/SaveAll.h"
#include "session/Session.h"
#include "viewer/Listing.h"

namespace tavlin {
namespace {

namespace fs = std::filesystem;
using test::ProgramImage;
using test::Tokens;

class SaveAllTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_session = CreateSession();
    ASSERT_TRUE(m_session);
    m_folder = m_root / "out";
    ASSERT_TRUE(fs::create_directories(m_folder));
  }

  std::vector<std::string> FilesIn(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::string AsText(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
  }

  static std::string Read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  // The listing text Save All must write for `slot`.
  std::string ListingOf(int slot) {
    m_session->m_listing.m_textOnlyMode = true;
    ShowBasicListing(m_session->m_listing, m_session->m_fiads, ListingWorkBuffer(m_session->m_tape),
                     slot);
    return m_session->m_listing.m_text;
  }

  std::unique_ptr<Session> m_session;
  test::TempDir m_temp;
  const fs::path& m_root = m_temp.Path();
  fs::path m_folder;
};

TEST(SafeFileName, ReplacesWhatLeavesTheFolderOrCannotBeAName) {
  const struct {
    std::string m_name;
    std::string m_safe;
  } cases[] = {
      {"GAME", "GAME"},
      {"game 2", "game 2"},  // blanks inside a name are fine
      {"HI-SCORE!", "HI-SCORE!"},
      {"../X", "_._X"},
      {"..\\X", "_._X"},
      {"/etc/x", "_etc_x"},
      {"A:B*C?", "A_B_C_"},
      {"<\"|>", "____"},
      {"\x07TIFILES", "_TIFILES"},  // control bytes
      {"A\x7F", "A_"},
      {".", "_"},
      {"..", "_."},
      {".profile", "_profile"},  // a leading dot would hide the file
      {"", "_"},
      {"\xE9T\xC9", "\xE9T\xC9"},  // 8-bit characters stay
  };
  for (const auto& c : cases) EXPECT_EQ(SafeFileName(c.m_name), c.m_safe) << c.m_name;
}

TEST_F(SaveAllTest, WritesTheFiadAndItsListingForEveryStoredFiad) {
  const std::vector<uint8_t> hello = ProgramImage({{100, Tokens("{156}{199}{5}HELLO{0}")}});
  const std::vector<uint8_t> chess =
      ProgramImage({{10, Tokens("{154}CHESS{0}")}, {20, Tokens("{139}{0}")}});
  std::vector<uint8_t> game(300, 0x41);
  game[2] = game[3] = 0;  // A1 = 0000 below A2 = 4141: no program
  test::PutPlainFiad(*m_session, 1, "GAME", game);
  test::PutPlainFiad(*m_session, 2, "CHESS", chess);
  test::PutTifilesFiad(*m_session, 4, "HELLO", hello);  // slot 3 is free
  // An older, longer file of the same name is replaced as a whole.
  std::ofstream(m_folder / "CHESS.TXT") << std::string(5000, 'x');

  const Outcome outcome = SaveAll(*m_session, m_folder.string());
  ASSERT_TRUE(outcome.IsOk()) << outcome.Message();

  EXPECT_EQ(FilesIn(m_folder), (std::vector<std::string>{"CHESS.FIAD", "CHESS.TXT", "GAME.FIAD",
                                                         "GAME.TXT", "HELLO.FIAD", "HELLO.TXT"}));
  const struct {
    const char* m_name;
    int m_slot;
  } written[] = {{"GAME", 1}, {"CHESS", 2}, {"HELLO", 4}};
  for (const auto& w : written) {
    EXPECT_EQ(
        Read(m_folder / (std::string(w.m_name) + ".FIAD")),
        AsText(FiadFileBytes(m_session->m_fiads.m_slots[static_cast<size_t>(w.m_slot)].m_fiad)))
        << w.m_name;
    EXPECT_EQ(Read(m_folder / (std::string(w.m_name) + ".TXT")), ListingOf(w.m_slot)) << w.m_name;
  }
  EXPECT_EQ(Read(m_folder / "CHESS.TXT"), "10 REM CHESS\r\n20 END \r\n");
  EXPECT_EQ(Read(m_folder / "HELLO.TXT"), "100 PRINT \"HELLO\"\r\n");
  EXPECT_EQ(Read(m_folder / "GAME.TXT").substr(0, 33), "Non TI-BASIC or corrupt file.\r\n\r\n");
  // Save All leaves the work buffer zeroed and TextOnlyMode off.
  const auto& buffer = m_session->m_tape.m_byteStream;
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + kWorkBufferEnd + 1,
                          [](int16_t v) { return v == 0; }));
  EXPECT_FALSE(m_session->m_listing.m_textOnlyMode);
}

TEST_F(SaveAllTest, NamesFromOutsideStayInsideTheFolderAndDoNotOverwriteEachOther) {
  const std::vector<uint8_t> data(64, 0);
  // In slot order: the first of two FIADs that would share a file name keeps
  // it, the later ones get "~2", "~3".
  const char* names[] = {"../X", "_._X", "game", "GAME", "..", "", "A/B"};
  for (int k = 0; k < 7; ++k) test::PutPlainFiad(*m_session, k + 1, names[k], data);
  ASSERT_TRUE(SaveAll(*m_session, m_folder.string()).IsOk());
  EXPECT_EQ(FilesIn(m_root), (std::vector<std::string>{"out"}));  // nothing beside the folder
  EXPECT_EQ(FilesIn(m_folder),
            (std::vector<std::string>{"A_B.FIAD", "A_B.TXT", "GAME~2.FIAD", "GAME~2.TXT", "_..FIAD",
                                      "_..TXT", "_.FIAD", "_.TXT", "_._X.FIAD", "_._X.TXT",
                                      "_._X~2.FIAD", "_._X~2.TXT", "game.FIAD", "game.TXT"}));
  // The FIADs keep their own names.
  EXPECT_EQ(SlotName(m_session->m_fiads, 1), "../X");
  EXPECT_EQ(Read(m_folder / "_._X.FIAD").substr(0, 10), "../X      ");
}

TEST_F(SaveAllTest, FilesThatCannotBeWrittenAreReported) {
  test::PutPlainFiad(*m_session, 1, "GAME", std::vector<uint8_t>(64, 0));
  test::PutPlainFiad(*m_session, 2, "CHESS", std::vector<uint8_t>(64, 0));
  fs::create_directory(m_folder / "CHESS.TXT");  // a folder stands where a file should go
  const Outcome outcome = SaveAll(*m_session, m_folder.string());
  ASSERT_FALSE(outcome.IsOk());
  EXPECT_EQ(outcome.Message(), "Save All could not write 1 file:\nCannot write \"" +
                                   (m_folder / "CHESS.TXT").string() + "\": it is a folder.");
  // The others were still written.
  EXPECT_EQ(FilesIn(m_folder),
            (std::vector<std::string>{"CHESS.FIAD", "CHESS.TXT", "GAME.FIAD", "GAME.TXT"}));

  const fs::path missing = m_root / "missing";
  const Outcome none = SaveAll(*m_session, missing.string());
  ASSERT_FALSE(none.IsOk());
  EXPECT_EQ(none.Message(),
            "Save All could not write 4 files:\n"
            "Cannot write \"" +
                (missing / "GAME.FIAD").string() +
                "\": No such file or directory.\n"
                "Cannot write \"" +
                (missing / "GAME.TXT").string() +
                "\": No such file or directory.\n"
                "Cannot write \"" +
                (missing / "CHESS.FIAD").string() +
                "\": No such file or directory.\n"
                "Cannot write \"" +
                (missing / "CHESS.TXT").string() + "\": No such file or directory.");
}

}  // namespace
}  // namespace tavlin

namespace tavlin {
namespace {

// A folder that holds files of the names Save All writes: they are named as
// clashes (in any case), replaced when asked, or kept beside new names; a
// choice of slots writes those only.
TEST_F(SaveAllTest, AFolderWithFilesOfThoseNamesIsReplacedOnlyWhenAsked) {
  const std::vector<uint8_t> data(64, 0x41);
  test::PutPlainFiad(*m_session, 1, "GAME", data);
  test::PutPlainFiad(*m_session, 2, "CHESS", data);
  test::PutPlainFiad(*m_session, 3, "GO", data);
  std::ofstream(m_folder / "game.fiad") << "side A";
  std::ofstream(m_folder / "CHESS.TXT") << "side A";
  EXPECT_EQ(SaveAllClashes(m_session->m_fiads, m_folder.string()),
            (std::vector<std::string>{"GAME.FIAD", "CHESS.TXT"}));
  EXPECT_EQ(SaveAllClashes(m_session->m_fiads, m_folder.string(), {{3}, FolderClash::Replace}),
            std::vector<std::string>{});

  const SaveAllResult kept =
      SaveFiadsToFolder(*m_session, m_folder.string(), {{1, 2}, FolderClash::KeepBoth});
  ASSERT_TRUE(kept.m_outcome.IsOk()) << kept.m_outcome.Message();
  EXPECT_EQ(Read(m_folder / "game.fiad"), "side A");
  EXPECT_EQ(Read(m_folder / "CHESS.TXT"), "side A");
  EXPECT_EQ(FilesIn(m_folder),
            (std::vector<std::string>{"CHESS.TXT", "CHESS~2.FIAD", "CHESS~2.TXT", "GAME~2.FIAD",
                                      "GAME~2.TXT", "game.fiad"}));
  ASSERT_EQ(kept.m_written.size(), 2u);
  EXPECT_EQ(kept.m_written[0].m_name, "GAME~2");
  EXPECT_EQ(kept.m_written[1].m_name, "CHESS~2");

  EXPECT_EQ(FreeFileName(m_folder.string(), "GAME.FIAD"), "GAME~3.FIAD");
  EXPECT_EQ(FreeFileName(m_folder.string(), "GO.wav"), "GO.wav");

  const SaveAllResult replaced =
      SaveFiadsToFolder(*m_session, m_folder.string(), {{2}, FolderClash::Replace});
  ASSERT_TRUE(replaced.m_outcome.IsOk());
  EXPECT_EQ(Read(m_folder / "CHESS.TXT"), ListingOf(2));
}

}  // namespace
}  // namespace tavlin
