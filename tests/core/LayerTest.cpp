// The folders of src/ are layers: each includes only the folders below it in
// the order the README states. Linking alone would not catch a header included
// upward, so every #include "folder/..." is read here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace tavlin {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = TAVLIN_SOURCE_DIR;

// "Layer order: core → audio → ... → synth | viewer → ...": the level of each
// folder; folders joined by "|" stand side by side and may not include each
// other.
std::map<std::string, int> LayerOrder(std::string* line) {
  std::ifstream readme(kSource / "README.md");
  std::map<std::string, int> levels;
  for (std::string text; std::getline(readme, text);) {
    const std::string marker = "Layer order:";
    if (text.rfind(marker, 0) != 0) continue;
    *line = text;
    std::string rest = text.substr(marker.size());
    for (std::string arrow = "→"; rest.find(arrow) != std::string::npos;) {
      rest.replace(rest.find(arrow), arrow.size(), ">");
    }
    std::stringstream steps(rest);
    int level = 0;
    for (std::string step; std::getline(steps, step, '>'); ++level) {
      std::stringstream names(step);
      for (std::string name; std::getline(names, name, '|');) {
        name.erase(0, name.find_first_not_of(" `"));
        name.erase(name.find_last_not_of(" `.") + 1);
        if (!name.empty()) levels[name] = level;
      }
    }
    break;
  }
  return levels;
}

TEST(Layers, EveryFolderIncludesOnlyTheLayersBelowIt) {
  std::string line;
  const std::map<std::string, int> levels = LayerOrder(&line);
  ASSERT_GT(levels.size(), 8u) << "README.md states no \"Layer order:\" line";

  const std::regex include(R"(#include\s+"([A-Za-z0-9_]+)/)");
  std::vector<std::string> wrong;
  for (const auto& folder : fs::directory_iterator(kSource / "src")) {
    if (!folder.is_directory()) continue;
    const std::string name = folder.path().filename();
    if (levels.count(name) == 0) {
      wrong.push_back("src/" + name + " has no place in the layer order");
      continue;
    }
    for (const auto& file : fs::recursive_directory_iterator(folder.path())) {
      const std::string ext = file.path().extension();
      if (ext != ".h" && ext != ".cpp") continue;
      std::ifstream in(file.path());
      const std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      for (std::sregex_iterator it(text.begin(), text.end(), include), end; it != end; ++it) {
        const std::string used = (*it)[1];
        if (used == name || !fs::is_directory(kSource / "src" / used)) continue;
        const auto level = levels.find(used);
        if (level == levels.end() || level->second >= levels.at(name)) {
          wrong.push_back(fs::relative(file.path(), kSource).string() + " includes " + used + "/");
        }
      }
    }
  }
  EXPECT_TRUE(wrong.empty()) << line << "\n" << ::testing::PrintToString(wrong);
}

}  // namespace
}  // namespace tavlin
