// What the README and the guide say about the program agrees with the program.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "recover/Recover.h"

namespace tavlin {
namespace {

const std::filesystem::path kSource = TAVLIN_SOURCE_DIR;

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 22050 as "22,050 Hz".
std::string Hertz(double rate) {
  std::string digits = std::to_string(static_cast<int64_t>(rate));
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return digits + " Hz";
}

// The README says which recordings Recover reads, as the rate check has it.
TEST(Docs, ReadmeStatesTheRatesRecoverReads) {
  const std::string readme = Read(kSource / "README.md");
  const size_t recover = readme.find("**Worn tapes.**");
  ASSERT_NE(recover, std::string::npos);
  const std::string bullet = readme.substr(recover, readme.find("\n- ", recover) - recover);
  for (const double rate : {kRecoverLowestRate, kRecoverHighestRate}) {
    std::string words = Hertz(rate);
    // The README wraps its lines: a space may stand as a line break.
    std::string wrapped = bullet;
    for (size_t at; (at = wrapped.find("\n  ")) != std::string::npos;) wrapped.replace(at, 3, " ");
    EXPECT_NE(wrapped.find(words), std::string::npos) << words << " in:\n" << bullet;
  }
  EXPECT_FALSE(CheckRecoverRate(kRecoverLowestRate - 1).IsOk());
}

// The guide's opening, before its contents, says what the program keeps
// between starts as its section on remembered settings does.
TEST(Docs, GuideOpeningSaysSettingsAreRemembered) {
  const std::string guide = Read(kSource / "docs" / "TavlinHelp.html");
  const std::string opening = guide.substr(0, guide.find("<nav>"));
  ASSERT_NE(guide.find("<h2 id=\"desktop\">"), std::string::npos);
  EXPECT_NE(opening.find("remembers its settings between starts"), std::string::npos) << opening;
  EXPECT_NE(opening.find("href=\"#desktop\""), std::string::npos) << opening;
  EXPECT_EQ(opening.find("defaults at every start"), std::string::npos) << opening;
}

}  // namespace
}  // namespace tavlin
