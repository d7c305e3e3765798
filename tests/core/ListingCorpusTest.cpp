// The listing of real programs against listings made elsewhere: by the computer
// itself (*.TI-LIST.txt, written by TI Extended BASIC's LIST) and by another
// lister (*.xbas99.txt). Both must give the same line numbers and, once the
// spacing is normalised, the same text. Files from disks and emulators are read
// as FIAD files; raw program images (*.prg, *.bin) and the record payloads of
// real tapes (*.dat) are stored as a tape conversion stores them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "CorpusListing.h"
#include "viewer/Listing.h"

namespace tavlin {
namespace {

namespace fs = std::filesystem;

using test::kCorpus;
using test::ListCorpusFile;
using test::Listed;
using test::ReadAll;

// Files that hold no TI-BASIC program in the form a cassette carries.
const std::map<std::string, std::optional<ListingKind>> kNotPrograms = {
    // Machine code saved as a PROGRAM file: it falls back to the dump.
    {"fiad/seanwo/BATTLESHIP-E.tfi", ListingKind::kDump},
    // Extended BASIC's long format (INT/VAR 254 records): the dump.
    {"fiad/xdt99/sample-l.bin", ListingKind::kDump},
    // A data file from a real tape: the dump.
    {"raw_tape/laro/003_sideA_017.dat", ListingKind::kDump},
    // The long format again, 21888 bytes: longer than a FIAD file may be, so
    // the reader refuses it and there is nothing to list (skipped).
    {"fiad/cheungchang7/ATLANTIS_ATLANTIS.tfi", std::nullopt},
};

// How the references write what the listing shows otherwise. Once blanks
// outside strings are dropped, every keyword text of ours matches both
// references; what is left are these three habits, undone on the reference:
//  - xbas99 writes a byte outside printable ASCII as \xNN; the listing keeps it;
//  - a quote inside a string is written twice; the listing writes the
//    string's bytes as they are;
//  - a 0 byte inside a string adds nothing to the listing.
std::string UndoReferenceHabits(std::string_view line) {
  std::string bytes;
  for (size_t k = 0; k < line.size(); ++k) {
    if (line[k] == '\\' && k + 3 < line.size() && line[k + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(line[k + 2])) &&
        std::isxdigit(static_cast<unsigned char>(line[k + 3]))) {
      bytes.push_back(
          static_cast<char>(std::stoi(std::string(line.substr(k + 2, 2)), nullptr, 16)));
      k += 3;
    } else {
      bytes.push_back(line[k]);
    }
  }
  std::string out;
  bool inString = false;
  for (size_t k = 0; k < bytes.size(); ++k) {
    if (bytes[k] == '"') {
      if (inString && k + 1 < bytes.size() && bytes[k + 1] == '"') {
        out.push_back('"');
        ++k;
        continue;
      }
      inString = !inString;
    }
    if (bytes[k] == '\0' && inString) continue;
    out.push_back(bytes[k]);
  }
  return out;
}

// Drops the blanks outside strings: where keywords put their spaces differs.
std::string Squeeze(std::string_view line) {
  std::string out;
  bool inString = false;
  for (const char c : line) {
    if (c == '"') inString = !inString;
    if (c == ' ' && !inString) continue;
    out.push_back(c);
  }
  return out;
}

struct NumberedLine {
  int m_number = -1;
  std::string m_text;  // after the number and its blank
};

NumberedLine SplitNumber(std::string_view line) {
  NumberedLine split;
  size_t k = 0;
  while (k < line.size() && std::isdigit(static_cast<unsigned char>(line[k]))) ++k;
  if (k == 0) return {-1, std::string(line)};
  split.m_number = std::stoi(std::string(line.substr(0, k)));
  if (k < line.size() && line[k] == ' ') ++k;
  split.m_text = line.substr(k);
  return split;
}

std::vector<std::string> SplitRecords(const std::string& text) {
  std::vector<std::string> records;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    records.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) records.push_back(text.substr(start));
  return records;
}

// TI LIST writes DISPLAY/VARIABLE 80 records: a longer line goes on in the
// next record. A record of 80 characters is continued unless the next one
// starts with the next line's number; empty records end a line.
std::vector<std::string> JoinTiListRecords(const std::vector<std::string>& records,
                                           const std::vector<int>& numbers) {
  std::vector<std::string> lines;
  bool open = false;
  for (const std::string& record : records) {
    if (record.empty()) {
      open = false;
      continue;
    }
    const size_t next = lines.size();
    const bool startsNext =
        next < numbers.size() && record.rfind(std::to_string(numbers[next]) + " ", 0) == 0;
    if (open && !startsNext) {
      lines.back() += record;
    } else {
      lines.push_back(record);
    }
    open = record.size() == 80;
  }
  return lines;
}

// Compares our lines with a reference's: line numbers and squeezed text.
void CompareWithReference(const std::string& what, const std::vector<std::string>& ours,
                          const std::vector<std::string>& reference) {
  std::vector<int> ourNumbers, theirNumbers;
  for (const std::string& line : ours) ourNumbers.push_back(SplitNumber(line).m_number);
  for (const std::string& line : reference) theirNumbers.push_back(SplitNumber(line).m_number);
  ASSERT_EQ(ourNumbers, theirNumbers) << what;
  for (size_t k = 0; k < ours.size(); ++k) {
    EXPECT_EQ(Squeeze(SplitNumber(ours[k]).m_text),
              Squeeze(UndoReferenceHabits(SplitNumber(reference[k]).m_text)))
        << what << " line " << ourNumbers[k];
  }
}

TEST(ListingCorpus, RealProgramsMatchOtherListings) {
  if (!fs::is_directory(kCorpus / "fiad")) GTEST_SKIP() << "no corpus at " << kCorpus;
  std::vector<fs::path> files;
  for (const char* folder : {"fiad", "raw_tape"}) {
    if (!fs::is_directory(kCorpus / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(kCorpus / folder)) {
      const std::string extension = entry.path().extension().string();
      if (entry.is_regular_file() && extension != ".txt" && extension != ".bas") {
        files.push_back(entry.path());
      }
    }
  }
  std::sort(files.begin(), files.end());

  int againstXbas99 = 0, againstTiList = 0, notPrograms = 0;
  for (const fs::path& path : files) {
    const std::string name = fs::relative(path, kCorpus).generic_string();
    const std::optional<Listed> listed = ListCorpusFile(path);
    if (const auto known = kNotPrograms.find(name); known != kNotPrograms.end()) {
      ASSERT_EQ(listed.has_value(), known->second.has_value()) << name;
      if (listed) {
        EXPECT_EQ(listed->m_kind, *known->second) << name;
      }
      ++notPrograms;
      continue;
    }
    ASSERT_TRUE(listed.has_value()) << name << " was refused";
    ASSERT_EQ(listed->m_kind, ListingKind::kProgram) << name;

    fs::path xbas99 = path;
    xbas99 += ".xbas99.txt";
    fs::path tiList = path.parent_path() / (path.stem().string() + ".TI-LIST.txt");
    ASSERT_TRUE(fs::exists(xbas99)) << name << " has no listing to compare with";
    std::vector<std::string> reference = SplitRecords(ReadAll(xbas99));
    CompareWithReference(name + " (xbas99)", listed->m_lines, reference);
    ++againstXbas99;
    if (fs::exists(tiList)) {
      std::vector<int> numbers;
      for (const std::string& line : listed->m_lines) numbers.push_back(SplitNumber(line).m_number);
      CompareWithReference(name + " (TI LIST)", listed->m_lines,
                           JoinTiListRecords(SplitRecords(ReadAll(tiList)), numbers));
      ++againstTiList;
    }
  }
  // The corpus as its manifest describes it: guard against a walk that finds
  // nothing.
  EXPECT_GE(againstXbas99, 70);
  EXPECT_GE(againstTiList, 14);
  EXPECT_EQ(notPrograms, static_cast<int>(kNotPrograms.size()));
}

}  // namespace
}  // namespace tavlin
