// The fuzz targets' seeds reach what each target exists for, as the fuzzer
// hands them over: no longer than the target's longest input (a longer one is
// cut), a recording file that Recover reads into accepted records, and debug
// data that crosses the import's chunk edges and its size limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FiadTestFiles.h"
#include "FuzzSeeds.h"
#include "TempDir.h"
#include "core/Host.h"
#include "debug/DebugData.h"
#include "session/OpenCommand.h"
#include "session/RecoverCommand.h"
#include "session/Session.h"
#include "tapefile/PulseSignal.h"

namespace tavlin {
namespace {

namespace fs = std::filesystem;
using fuzz::MaxInputBytes;
using fuzz::Seed;

const fs::path kFuzz = fs::path(TAVLIN_SOURCE_DIR) / "fuzz";

// Every seed of `target`: the made ones and those kept in fuzz/corpus.
std::vector<Seed> AllSeeds(const std::string& target) {
  std::vector<Seed> seeds = fuzz::MadeSeeds(target);
  const fs::path kept = kFuzz / "corpus" / target;
  if (fs::is_directory(kept)) {
    for (const auto& file : fs::directory_iterator(kept)) {
      if (file.path().filename() == "README.md") continue;
      seeds.push_back({file.path().filename(), test::ReadAll(file.path().string())});
    }
  }
  return seeds;
}

std::vector<std::string> Targets() {
  std::vector<std::string> names;
  for (const auto& file : fs::directory_iterator(kFuzz)) {
    const std::string name = file.path().stem();
    if (name.rfind("fuzz_", 0) == 0 && file.path().extension() == ".cpp") names.push_back(name);
  }
  return names;
}

TEST(FuzzSeeds, NoSeedIsCutByItsTargetsLongestInput) {
  const std::vector<std::string> targets = Targets();
  ASSERT_GE(targets.size(), 9u);
  for (const std::string& target : targets) {
    for (const Seed& seed : AllSeeds(target)) {
      EXPECT_LE(seed.m_bytes.size(), MaxInputBytes(target)) << target << " " << seed.m_name;
    }
  }
}

// fuzz_formats's seeds, each under the name its first byte chooses, are
// taken by the format each is for: program text, and a long program beyond
// the 16383 bytes of other FIADs.
TEST(FuzzSeeds, FormatsSeedsReachTheirFormats) {
  std::set<std::string> reached;
  for (const Seed& seed : AllSeeds("fuzz_formats")) {
    ASSERT_FALSE(seed.m_bytes.empty()) << seed.m_name;
    const auto& names = fuzz::kFormatsFileNames;
    const test::TempDir dir;
    const std::string path = dir.Write(names[seed.m_bytes[0] % names.size()],
                                       test::Bytes(seed.m_bytes.begin() + 1, seed.m_bytes.end()));
    const OpenResult opened = TestOpenFile(path);
    EXPECT_EQ(opened.m_kind, OpenKind::Fiad) << seed.m_name << ": " << opened.m_reason;
    reached.insert(opened.m_format + (seed.m_bytes.size() > kFiadMaxLength + 1u ? " long" : ""));
  }
  EXPECT_EQ(reached, (std::set<std::string>{std::string(kProgramTextFormatName), "FIAD long"}));
}

// fuzz_recover's file path (first byte 3) with each of its whole-file seeds:
// the recording is read and its records are accepted, so the fuzzer starts
// from inputs that reach the record decision.
TEST(FuzzSeeds, RecoverFileSeedsReachTheRecordDecision) {
  int files = 0;
  for (const Seed& seed : AllSeeds("fuzz_recover")) {
    if (seed.m_bytes.empty() || seed.m_bytes[0] != 3) continue;
    ++files;
    const size_t length = std::min(seed.m_bytes.size(), MaxInputBytes("fuzz_recover"));
    const test::TempDir dir;
    const std::string path =
        dir.Write("tape.wav", test::Bytes(seed.m_bytes.begin() + 1, seed.m_bytes.begin() + length));
    const std::unique_ptr<Session> session = CreateSession();
    Host quiet;
    const RecoverResult result = RecoverRecording(*session, quiet, path, ChannelChoice::Auto);
    ASSERT_TRUE(result.m_outcome.IsOk()) << seed.m_name << ": " << result.m_outcome.Message();
    ASSERT_EQ(result.m_tape.m_files.size(), 1u) << seed.m_name;
    for (const RecoveredRecord& record : result.m_tape.m_files[0].m_records) {
      EXPECT_TRUE(record.IsOk()) << seed.m_name;
    }
  }
  EXPECT_GE(files, 2) << "a short file and a whole recording";
}

// fuzz_debugimport: a seed larger than one chunk, one at the limit and one
// past it; each imported through a file as the target does.
TEST(FuzzSeeds, DebugImportSeedsCrossTheChunksAndTheLimit) {
  ASSERT_GT(MaxInputBytes("fuzz_debugimport"), kMaxDebugDataBytes);
  struct Expected {
    std::string m_name;
    size_t m_minBytes;
    size_t m_maxBytes;
    bool m_read;
  };
  const Expected expected[] = {
      {"export_256.txt", kDebugImportChunkBytes + 1, kMaxDebugDataBytes, true},
      {"at_limit.txt", kMaxDebugDataBytes, kMaxDebugDataBytes, true},
      {"over_limit.txt", kMaxDebugDataBytes + 1, kMaxDebugDataBytes + 1, false},
  };
  const std::vector<Seed> seeds = AllSeeds("fuzz_debugimport");
  for (const Expected& e : expected) {
    const auto seed = std::find_if(seeds.begin(), seeds.end(),
                                   [&](const Seed& s) { return s.m_name == e.m_name; });
    ASSERT_NE(seed, seeds.end()) << e.m_name;
    EXPECT_GE(seed->m_bytes.size(), e.m_minBytes) << e.m_name;
    EXPECT_LE(seed->m_bytes.size(), e.m_maxBytes) << e.m_name;
    const test::TempDir dir;
    const std::unique_ptr<Session> imported = CreateSession();
    const Outcome ok = ImportDebugData(imported->m_capture, dir.Write("debug.txt", seed->m_bytes));
    EXPECT_EQ(ok.IsOk(), e.m_read) << e.m_name;
    const std::unique_ptr<Session> whole = CreateSession();
    if (e.m_read) {
      ReadDebugDataText(whole->m_capture,
                        std::string_view(reinterpret_cast<const char*>(seed->m_bytes.data()),
                                         seed->m_bytes.size()));
      // Every record of the capture was read from the text.
      EXPECT_EQ(whole->m_capture.m_recordState[kCaptureRecords], RecordState::Unknown) << e.m_name;
    }
    EXPECT_EQ(imported->m_capture.m_recordBytes, whole->m_capture.m_recordBytes) << e.m_name;
    EXPECT_EQ(imported->m_capture.m_recordState, whole->m_capture.m_recordState) << e.m_name;
  }
}

}  // namespace
}  // namespace tavlin

namespace tavlin {
namespace {

// fuzz_tapefile: each seed is a whole tape file its reader takes, with the
// pulses of a file of two records.
TEST(FuzzSeeds, TapeFileSeedsAreWholeTapeFiles) {
  const std::vector<fuzz::Seed> seeds = fuzz::MadeSeeds("fuzz_tapefile");
  ASSERT_EQ(seeds.size(), 3u);
  for (const fuzz::Seed& seed : seeds) {
    ASSERT_FALSE(seed.m_bytes.empty());
    const std::vector<uint8_t> file(seed.m_bytes.begin() + 1, seed.m_bytes.end());
    std::unique_ptr<PulseSource> pulses;
    if (seed.m_bytes[0] % 2 == 0) {
      std::unique_ptr<TzxPulses> tzx;
      ASSERT_TRUE(TzxPulses::Open(file, tzx)) << seed.m_name;
      pulses = std::move(tzx);
    } else {
      std::unique_ptr<CswPulses> csw;
      ASSERT_TRUE(CswPulses::Open(std::make_shared<MemoryByteSource>(file), csw)) << seed.m_name;
      pulses = std::move(csw);
    }
    std::vector<PulseClock> clocks;
    ASSERT_TRUE(FindLeaders(*pulses, clocks)) << seed.m_name;
    EXPECT_EQ(clocks.size(), 1u) << seed.m_name << ": the file's leader";
  }
}

}  // namespace
}  // namespace tavlin
