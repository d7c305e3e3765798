// Tests run in parallel, each ctest case in a process of its own: a test that
// writes a file must write it in a folder no other test can have. The one way
// to get one is test::TempDir (TempDir.h) or, in the GUI tests, QTemporaryDir;
// a name made up from the temporary folder, a pid or a seed is a file that two
// processes share sooner or later.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "TempDir.h"

namespace tavlin {
namespace {

namespace fs = std::filesystem;

TEST(TestFolders, EveryTestWritesInAFolderOfItsOwn) {
  const fs::path tests = fs::path(TAVLIN_SOURCE_DIR) / "tests";
  // The helper, and this test, which names what it looks for.
  const std::vector<fs::path> allowed = {tests / "core" / "TempDir.h",
                                         tests / "core" / "TestFoldersTest.cpp"};
  // The ways to a shared name: the temporary folder itself, GoogleTest's,
  // Qt's, a spelled-out /tmp, and the C library's guessed names.
  const std::regex shared(
      R"(temp_directory_path|testing::TempDir|QDir::temp|"/tmp[/"]|\btmpnam\b|\btempnam\b|\bmktemp\b)");
  std::vector<std::string> wrong;
  for (const auto& file : fs::recursive_directory_iterator(tests)) {
    const std::string ext = file.path().extension();
    if (ext != ".h" && ext != ".cpp") continue;
    if (std::find(allowed.begin(), allowed.end(), file.path()) != allowed.end()) continue;
    std::ifstream in(file.path());
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      if (std::regex_search(line, shared)) {
        wrong.push_back(fs::relative(file.path(), tests).string() + ":" + std::to_string(number) +
                        ": " + line);
      }
    }
  }
  EXPECT_TRUE(wrong.empty()) << "use test::TempDir (tests/core/TempDir.h):\n"
                             << ::testing::PrintToString(wrong);
}

// Two folders alive at once are two folders, and each goes with its owner.
TEST(TestFolders, TempDirIsFreshAndRemovedWithItsFiles) {
  fs::path first;
  {
    const test::TempDir a;
    const test::TempDir b;
    EXPECT_NE(a.Path(), b.Path());
    EXPECT_TRUE(fs::is_empty(a.Path()));
    a.Write("x.bin", {1, 2, 3});
    EXPECT_EQ(fs::file_size(a.File("x.bin")), 3u);
    first = a.Path();
  }
  EXPECT_FALSE(fs::exists(first));
}

}  // namespace
}  // namespace tavlin
