// Recover on the recordings of the corpus, as its manifest describes them: a
// real cable capture whose program must list as expected, synthesised tapes
// whose records must equal the data of their FIADs, and an emulator's tape
// whose cells run 12 % slow; each of them also resampled to a telephone's
// 8000 Hz and a voice recorder's 16000 Hz. Skipped when the corpus is not on the machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "audio/AudioFile.h"
#include "audio/SampleSource.h"
#include "core/Host.h"
#include "fiad/FiadList.h"
#include "recover/Recover.h"
#include "recover/Resampled.h"
#include "session/RecoverCommand.h"
#include "session/Session.h"
#include "support/MemorySampleSource.h"
#include "viewer/Listing.h"

namespace tavlin::test {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = TAVLIN_CORPUS_DIR;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// A recording of the corpus and what must come from it.
struct CorpusCase {
  std::string m_wav;       // relative to the corpus
  int m_records = 0;       // as the manifest counts them
  std::string m_fiad;      // the FIAD whose data the records are; empty none
  fs::path m_listingFile;  // the program's listing (.expected.txt) or source (.bas); empty none
};

// Every recording the manifest lists, with its record count, its FIAD
// ("matches FIAD A03": in the same collection) and a listing beside it.
std::vector<CorpusCase> ManifestCases() {
  std::vector<CorpusCase> cases;
  const std::regex records(R"((\d+) records?\b)");
  const std::regex fiad(R"(matches FIAD (\w+))");
  for (const std::string& line : Lines(ReadText(kCorpus / "MANIFEST.txt"))) {
    if (line.rfind("wav/", 0) != 0) continue;
    const std::string name = line.substr(0, line.find('\t'));
    if (fs::path(name).extension() != ".wav") continue;
    CorpusCase entry;
    entry.m_wav = name;
    std::smatch match;
    if (std::regex_search(line, match, records)) entry.m_records = std::stoi(match[1]);
    if (std::regex_search(line, match, fiad)) {
      entry.m_fiad = (fs::path("fiad") / fs::path(name).parent_path().filename() / match[1].str())
                         .generic_string();
    }
    const fs::path wav = kCorpus / name;
    for (const char* extension : {".expected.txt", ".bas"}) {
      fs::path listing = wav;
      listing.replace_extension(extension);
      if (fs::exists(listing)) entry.m_listingFile = listing;
    }
    cases.push_back(entry);
  }
  return cases;
}

// The program of the FIAD Recover stored, listed as View lists it.
std::vector<std::string> ListStored(Session& session, const std::string& name) {
  const int slot = FindSlotByName(session.m_fiads, name);
  EXPECT_GE(slot, 1);
  session.m_listing.m_textOnlyMode = true;
  EXPECT_EQ(
      ShowBasicListing(session.m_listing, session.m_fiads, ListingWorkBuffer(session.m_tape), slot),
      ListingKind::kProgram);
  const ListingState& listing = session.m_listing;
  return {listing.m_lines.begin() + 1, listing.m_lines.begin() + 1 + listing.m_lineCount};
}

int LineNumber(const std::string& line) {
  size_t digits = 0;
  while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
  return digits == 0 ? -1 : std::stoi(line.substr(0, digits));
}

class RecoverCorpusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kCorpus / "MANIFEST.txt")) GTEST_SKIP() << "no corpus at " << kCorpus;
    m_cases = ManifestCases();
    // The manifest as this test knows it: a real capture, the emulator's
    // tape and the five sonic2000gr recordings, each with its count.
    ASSERT_EQ(m_cases.size(), 7u);
    for (const CorpusCase& entry : m_cases) {
      ASSERT_GT(entry.m_records, 0) << entry.m_wav;
      ASSERT_TRUE(!entry.m_fiad.empty() || !entry.m_listingFile.empty()) << entry.m_wav;
    }
  }

  std::vector<CorpusCase> m_cases;
};

TEST_F(RecoverCorpusTest, EveryRecordingGivesItsFileWithEveryRecordGood) {
  for (const CorpusCase& entry : m_cases) {
    SCOPED_TRACE(entry.m_wav);
    // As Project > Recover does it: read through the audio layer, stored as TAPE1.
    const std::unique_ptr<Session> session = CreateSession();
    Host quiet;
    const RecoverResult result =
        RecoverRecording(*session, quiet, (kCorpus / entry.m_wav).string(), ChannelChoice::Auto);
    ASSERT_TRUE(result.m_outcome) << result.m_outcome.Message();
    const RecoveredTape& tape = result.m_tape;
    ASSERT_EQ(tape.m_files.size(), 1u);
    EXPECT_EQ(result.m_names, std::vector<std::string>{"TAPE1"});
    EXPECT_TRUE(result.AllGood());
    const RecoveredFile& file = tape.m_files[0];
    EXPECT_EQ(file.m_announced, entry.m_records);
    EXPECT_TRUE(file.m_countAgreed);
    ASSERT_EQ(file.m_records.size(), static_cast<size_t>(entry.m_records));
    EXPECT_EQ(file.OkCount(), entry.m_records);

    if (!entry.m_fiad.empty()) {
      const std::string fiad = ReadText(kCorpus / entry.m_fiad);
      ASSERT_GE(fiad.size(), kHeaderBytes + file.m_records.size() * kRecordBytes);
      for (size_t r = 0; r < file.m_records.size(); ++r) {
        const std::string expected = fiad.substr(kHeaderBytes + r * kRecordBytes, kRecordBytes);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.m_records[r].m_bytes.begin(),
                               [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }))
            << "record " << r + 1;
      }
    }
    if (!entry.m_listingFile.empty()) {
      const std::vector<std::string> listed = ListStored(*session, "TAPE1");
      const std::vector<std::string> reference = Lines(ReadText(entry.m_listingFile));
      if (entry.m_listingFile.extension() == ".bas") {
        // The author's source: the same line numbers.
        std::vector<int> ours, theirs;
        for (const std::string& line : listed) ours.push_back(LineNumber(line));
        for (const std::string& line : reference) {
          if (LineNumber(line) >= 0) theirs.push_back(LineNumber(line));
        }
        EXPECT_EQ(ours, theirs);
      } else {
        EXPECT_EQ(listed, reference);
      }
    }
  }
}

// The record images of a case: its FIAD's data, or none.
std::vector<RecordBytes> Expected(const CorpusCase& entry) {
  std::vector<RecordBytes> records;
  if (entry.m_fiad.empty()) return records;
  const std::string fiad = ReadText(kCorpus / entry.m_fiad);
  for (size_t at = kHeaderBytes; at + kRecordBytes <= fiad.size(); at += kRecordBytes) {
    RecordBytes record;
    std::copy_n(fiad.begin() + static_cast<std::ptrdiff_t>(at), kRecordBytes, record.begin());
    records.push_back(record);
  }
  return records;
}

TEST_F(RecoverCorpusTest, EveryRecordingResampledTo8000And16000HzReadsCompletely) {
  for (const CorpusCase& entry : m_cases) {
    SCOPED_TRACE(entry.m_wav);
    AudioFile audio;
    ASSERT_TRUE(audio.Open((kCorpus / entry.m_wav).string()));
    std::unique_ptr<ChannelSource> channel;
    ASSERT_TRUE(audio.Source(ChannelChoice::Auto, channel));
    std::vector<float> samples(static_cast<size_t>(channel->Length()));
    samples.resize(channel->Read(samples));
    const std::vector<RecordBytes> expected = Expected(entry);
    for (const double rate : {8000.0, 16000.0}) {
      SCOPED_TRACE(rate);
      const std::vector<float> resampled = Resampled(samples, channel->SampleRate(), rate);
      MemorySampleSource source(resampled, rate);
      RecoveredTape tape;
      ASSERT_TRUE(RecoverTape(source, tape));
      ASSERT_EQ(tape.m_files.size(), 1u);
      const RecoveredFile& file = tape.m_files[0];
      EXPECT_EQ(file.m_announced, entry.m_records);
      ASSERT_EQ(file.m_records.size(), static_cast<size_t>(entry.m_records));
      EXPECT_EQ(file.OkCount(), entry.m_records);
      ASSERT_TRUE(expected.empty() || expected.size() >= file.m_records.size());
      for (size_t r = 0; r < expected.size() && r < file.m_records.size(); ++r) {
        EXPECT_EQ(file.m_records[r].m_bytes, expected[r]) << "record " << r + 1;
      }
    }
  }
}

}  // namespace
}  // namespace tavlin::test
