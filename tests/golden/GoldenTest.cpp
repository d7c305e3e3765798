// Every golden case gives, byte for byte, the outputs kept in
// tests/golden/data. The corpus cases exist only where the corpus is.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "golden/GoldenCases.h"

namespace tavlin::golden {
namespace {

// Each case becomes one parameterised test whose parameter is only an index into a single shared
// list. A test runs its case, reads the file of the same name in this folder as bytes, and
// compares the two strings whole. On a mismatch it reports a short stretch of both around the
// first difference.
const std::filesystem::path kData = TAVLIN_GOLDEN_DIR;

const std::vector<GoldenCase>& Cases() {
  static const std::vector<GoldenCase> cases = GoldenCases();
  return cases;
}

// A file that cannot be opened reads as an empty string, so the caller checks first that it
// exists.
std::string Kept(const std::string& name) {
  std::ifstream in(kData / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class GoldenTest : public ::testing::TestWithParam<size_t> {};

TEST_P(GoldenTest, GivesTheKeptOutputs) {
  const GoldenCase& golden = Cases()[GetParam()];
  ASSERT_TRUE(std::filesystem::exists(kData / golden.m_name))
      << "no kept outputs for " << golden.m_name << "; make them with tavlin_golden";
  const std::string kept = Kept(golden.m_name);
  const std::string now = golden.m_run();
  if (now == kept) return;
  // Point at the first difference rather than printing megabytes.
  size_t at = 0;
  while (at < now.size() && at < kept.size() && now[at] == kept[at]) ++at;
  // A difference at byte 1000 prints bytes 700 to 1199 of each. When one text is a prefix of the
  // other, at is the shorter length, so substr still gets a valid start.
  const size_t from = at > 300 ? at - 300 : 0;
  ADD_FAILURE() << golden.m_name << " differs at byte " << at << "\n--- kept:\n"
                << kept.substr(from, 500) << "\n--- now:\n"
                << now.substr(from, 500);
}

std::vector<size_t> Indexes() {
  std::vector<size_t> indexes(Cases().size());
  for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = i;
  return indexes;
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenTest, ::testing::ValuesIn(Indexes()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name = Cases()[info.param].m_name;
                           for (char& c : name) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "a-b" becomes "a_b"; two names must not become equal this way.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// Without the corpus the generated cases still run.
TEST(Golden, TheGeneratedCasesAreThere) {
  size_t generated = 0;
  for (const GoldenCase& golden : Cases()) generated += golden.m_needsCorpus ? 0 : 1;
  EXPECT_GE(generated, 80u);
}

}  // namespace
}  // namespace tavlin::golden
