// Real programs through the listing and back into tokens: every BASIC program
// of the corpus, listed as tavlin-cli list lists it and tokenised again, gives
// its line number table and each line's bytes back, and the whole image where
// the program's lines lie in memory as a TI lays them out; the listings TI
// LIST wrote tokenise into the very programs they were listed from; and typed
// sources tokenise into the programs made of them.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "CorpusListing.h"
#include "basic/ListedLine.h"
#include "basic/ProgramFiad.h"
#include "basic/Tokenizer.h"

namespace tavlin {
namespace {

namespace fs = std::filesystem;
using test::kCorpus;
using test::ReadAll;

std::vector<uint8_t> BytesOf(const fs::path& path) {
  const std::string content = ReadAll(path);
  return {content.begin(), content.end()};
}

bool HasTifilesHeader(const std::vector<uint8_t>& bytes) {
  static constexpr std::string_view kText = "\x07TIFILES";
  return bytes.size() > kText.size() && std::equal(kText.begin(), kText.end(), bytes.begin());
}

// A corpus file's program, and the bytes the program occupies in it.
struct CorpusProgram {
  ReadProgram m_program;
  std::vector<uint8_t> m_image;                 // a program image: its bytes
  std::vector<std::vector<uint8_t>> m_records;  // a long program: its records
};

CorpusProgram LoadProgram(const fs::path& path) {
  CorpusProgram loaded;
  const std::vector<uint8_t> bytes = BytesOf(path);
  const std::string extension = path.extension().string();
  const bool raw = !HasTifilesHeader(bytes) &&
                   (extension == ".prg" || extension == ".bin" || extension == ".dat");
  if (raw && bytes.size() > 1 && bytes[0] == kLongHeaderBytes) {
    // Long records one after another, each after its length byte.
    for (size_t k = 0; k < bytes.size();) {
      const size_t end = std::min(bytes.size(), k + 1 + bytes[k]);
      loaded.m_records.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(k + 1),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(end));
      k = end;
    }
    loaded.m_program = ReadLongRecords(loaded.m_records);
    return loaded;
  }
  const std::span<const uint8_t> data =
      raw ? std::span<const uint8_t>(bytes) : std::span<const uint8_t>(bytes).subspan(128);
  if (!raw) {
    const Fiad fiad = test::FiadOfFile(bytes);
    if (DeclaredProgramForm(fiad) == ProgramForm::kLong) {
      loaded.m_records = ReadVariableRecords(fiad.m_data, fiad.m_sectors, fiad.m_eofOffset);
      loaded.m_program = ReadLongRecords(loaded.m_records);
      return loaded;
    }
  }
  loaded.m_program = ReadProgramImage(data);
  const ReadProgram& program = loaded.m_program;
  const size_t length =
      static_cast<size_t>(program.m_top - program.m_table.m_start + 1 + kImageHeaderBytes);
  loaded.m_image.assign(data.begin(),
                        data.begin() + static_cast<std::ptrdiff_t>(std::min(length, data.size())));
  return loaded;
}

// The listing tavlin-cli list writes of the file; where the FIAD reader refuses
// the file (a long program longer than a FIAD in the list may be) or nothing
// says its form (long records without a header), its lines as the listing
// writes them.
std::string ListingOf(const fs::path& path, const ReadProgram& program) {
  const std::vector<uint8_t> bytes = BytesOf(path);
  const bool rawLong = !HasTifilesHeader(bytes) && bytes.size() > 1 && bytes[0] == kLongHeaderBytes;
  if (!rawLong) {
    const std::optional<test::Listed> listed = test::ListCorpusFile(path);
    if (listed) {
      EXPECT_EQ(listed->m_kind, ListingKind::kProgram) << path;
      return listed->m_text;
    }
  }
  std::string text;
  bool onPending = false;
  for (const ProgramLine& line : program.m_lines) {
    text += std::to_string(line.m_number) + " " + ListedLineText(line.m_tokens, onPending) + "\r\n";
  }
  return text;
}

// Where the listing cannot give a line back as it was stored.
enum class Loss {
  kListingDropsZero,    // a string holds a 0 byte, which the listing leaves out
  kListingIsAmbiguous,  // another line lists the same way (xdt99's test lines)
  kReadAsTyped,         // nothing in the ten lines tells the text is a listing
  kNumbersGlued,        // line numbers listed without a blank: an error to tokenise
};

struct LossyLine {
  const char* m_file;
  int m_line;
  Loss m_loss;
};

const LossyLine kLossyLines[] = {
    {"fiad/cheungchang7/ATLANTIS_ATLANTIS.tfi", 17001, Loss::kListingDropsZero},
    {"fiad/cheungchang7/ATLANTIS_ATLANTIS.tfi", 17002, Loss::kListingDropsZero},
    {"fiad/cheungchang7/ATLANTIS_TITLE.tfi", 30008, Loss::kListingDropsZero},
    {"fiad/cheungchang7/SATANSKEEP_INTPLUS.tfi", 1750, Loss::kListingDropsZero},
    {"fiad/cheungchang7/WARLORDS_WLTITLE.tfi", 30007, Loss::kListingDropsZero},
    // "400 ! !TEXT": the blank is the listing's, or typed.
    {"fiad/xdt99/sample-l.bin", 400, Loss::kReadAsTyped},
    {"fiad/xdt99/sample-n.bin", 400, Loss::kReadAsTyped},
    // Syntax no TI runs, listed as other syntax is: "CALL REMA" for the name
    // REM followed by A, "A123" for A and three numbers, a string with quotes
    // for strings and names side by side, "BIF" for B and IF.
    {"fiad/xdt99_disks/GIBBRISH.tfi", 10, Loss::kListingIsAmbiguous},
    {"fiad/xdt99_disks/GIBBRISH.tfi", 13, Loss::kListingIsAmbiguous},
    {"fiad/xdt99_disks/GIBBRISH.tfi", 14, Loss::kListingIsAmbiguous},
    {"fiad/xdt99_disks/GIBBRISH.tfi", 16, Loss::kListingIsAmbiguous},
    {"fiad/xdt99_disks/GIBBRISH.tfi", 18, Loss::kListingIsAmbiguous},
    {"fiad/xdt99_disks/STATMNTS.tfi", 10, Loss::kListingIsAmbiguous},
    // "THEN 100 200 300" is listed "THEN 100200300".
    {"fiad/xdt99_disks/NUMBERS.tfi", 20, Loss::kNumbersGlued},
};

std::vector<fs::path> CorpusPrograms() {
  std::vector<fs::path> files;
  for (const char* folder : {"fiad", "raw_tape"}) {
    if (!fs::is_directory(kCorpus / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(kCorpus / folder)) {
      const std::string name = entry.path().string();
      const std::string_view suffix = ".xbas99.txt";
      if (name.ends_with(suffix)) files.emplace_back(name.substr(0, name.size() - suffix.size()));
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The lines of the program in memory as a TI lays out lines typed in order:
// the highest number first, from just after the table up to the top.
bool LaidOutAsTyped(const CorpusProgram& loaded) {
  const ReadProgram& program = loaded.m_program;
  const std::vector<uint8_t> memory = [&] {
    if (program.m_form == ProgramForm::kImage) {
      return std::vector<uint8_t>(loaded.m_image.begin() + kImageHeaderBytes, loaded.m_image.end());
    }
    std::vector<uint8_t> bytes;
    for (size_t k = 1; k < loaded.m_records.size(); ++k) {
      bytes.insert(bytes.end(), loaded.m_records[k].begin(), loaded.m_records[k].end());
    }
    return bytes;
  }();
  int address = program.m_table.m_end + 1;
  for (size_t entry = 0; entry < program.m_lines.size(); ++entry) {
    const size_t at = entry * 4;
    const int pointer = memory[at + 2] << 8 | memory[at + 3];
    if (pointer != address + 1) return false;
    address +=
        1 + static_cast<int>(program.m_lines[program.m_lines.size() - 1 - entry].m_tokens.size());
  }
  return address == program.m_top + 1;
}

TEST(TokenizeCorpus, ListingsTokeniseBackIntoTheirPrograms) {
  if (!fs::is_directory(kCorpus / "fiad")) GTEST_SKIP() << "no corpus at " << kCorpus;
  int programs = 0, lines = 0, identical = 0, laidOut = 0, lossy = 0;
  for (const fs::path& path : CorpusPrograms()) {
    const std::string name = fs::relative(path, kCorpus).generic_string();
    const CorpusProgram loaded = LoadProgram(path);
    const ReadProgram& original = loaded.m_program;
    if (!original.m_outcome) continue;  // a PROGRAM file of machine code
    ++programs;
    std::string text = ListingOf(path, original);

    std::map<int, Loss> losses;
    for (const LossyLine& lossyLine : kLossyLines) {
      if (name == lossyLine.m_file) losses[lossyLine.m_line] = lossyLine.m_loss;
    }
    // A line that cannot be tokenised is named, and the rest is tokenised without it.
    size_t removed = 0;
    for (const auto& [number, loss] : losses) {
      if (loss != Loss::kNumbersGlued) continue;
      ++removed;
      const TokenizedProgram refused = TokenizeProgram(text);
      ASSERT_EQ(refused.m_errors.size(), 1u) << name;
      EXPECT_EQ(refused.m_errors[0].m_lineNumber, number) << name;
      const std::string mark = "\r\n" + std::to_string(number) + " ";
      const size_t at = text.find(mark);
      ASSERT_NE(at, std::string::npos) << name;
      text.erase(at + 2, text.find("\r\n", at + 2) - at);
    }
    const TokenizedProgram program = TokenizeProgram(text);
    ASSERT_TRUE(program.Ok()) << name << ": " << NoteText(name, program.m_errors[0]);

    // The same table: every number, once, and each line's bytes.
    std::map<int, std::vector<uint8_t>> tokenised;
    for (const ProgramLine& line : program.m_lines) tokenised[line.m_number] = line.m_tokens;
    ASSERT_EQ(tokenised.size() + removed, original.m_lines.size()) << name;
    bool exact = true;
    for (const ProgramLine& line : original.m_lines) {
      ++lines;
      const auto loss = losses.find(line.m_number);
      if (loss == losses.end()) {
        EXPECT_EQ(tokenised[line.m_number], line.m_tokens) << name << " line " << line.m_number;
        continue;
      }
      ++lossy;
      exact = false;
      bool onPending = false;
      const std::string listed = ListedLineText(line.m_tokens, onPending);
      switch (loss->second) {
        case Loss::kListingDropsZero:
          EXPECT_NE(std::count(line.m_tokens.begin(), line.m_tokens.end() - 1, 0), 0) << name;
          EXPECT_EQ(ListedLineText(tokenised[line.m_number], onPending), listed) << name;
          break;
        case Loss::kListingIsAmbiguous:
          EXPECT_NE(tokenised[line.m_number], line.m_tokens) << name << " line " << line.m_number;
          break;
        case Loss::kReadAsTyped: {
          EXPECT_EQ(program.m_style, TextStyle::kTyped) << name;
          const TokenizedProgram asListed =
              TokenizeProgram(text, {TextStyle::kListing, program.m_extended});
          ASSERT_TRUE(asListed.Ok()) << name;
          for (const ProgramLine& listedLine : asListed.m_lines) {
            if (listedLine.m_number == line.m_number) {
              EXPECT_EQ(listedLine.m_tokens, line.m_tokens) << name;
            }
          }
          break;
        }
        case Loss::kNumbersGlued:
          EXPECT_EQ(tokenised.count(line.m_number), 0u) << name;
          break;
      }
    }

    // The whole program, byte for byte, where its lines lie as a TI lays them.
    if (!exact || !LaidOutAsTyped(loaded)) continue;
    ++laidOut;
    const ProgramBuild built =
        BuildProgram(program.m_lines, original.m_form, original.m_top, original.m_protected);
    ASSERT_TRUE(built.m_outcome) << name;
    if (original.m_form == ProgramForm::kImage) {
      EXPECT_EQ(built.m_image, loaded.m_image) << name;
      identical += built.m_image == loaded.m_image ? 1 : 0;
    } else {
      EXPECT_EQ(built.m_records, loaded.m_records) << name;
      identical += built.m_records == loaded.m_records ? 1 : 0;
    }
  }
  // The corpus as its manifest describes it: guard against a walk that finds
  // nothing.
  EXPECT_GE(programs, 95);
  EXPECT_GE(lines, 14000);
  EXPECT_EQ(lossy, static_cast<int>(std::size(kLossyLines)));
  EXPECT_GE(laidOut, 25);
  EXPECT_EQ(identical, laidOut);
}

TEST(TokenizeCorpus, TiListTokenisesIntoTheListedProgram) {
  const fs::path disks = kCorpus / "fiad/xdt99_disks";
  if (!fs::is_directory(disks)) GTEST_SKIP() << "no corpus at " << kCorpus;
  int listings = 0;
  for (const auto& entry : fs::directory_iterator(disks)) {
    const std::string file = entry.path().filename().string();
    const std::string_view suffix = ".TI-LIST.txt";
    if (!file.ends_with(suffix)) continue;
    const std::string base = file.substr(0, file.size() - suffix.size());
    const TokenizedProgram program = TokenizeProgram(ReadAll(entry.path()));
    ASSERT_TRUE(program.Ok()) << file << ": " << NoteText(file, program.m_errors[0]);
    EXPECT_EQ(program.m_style, TextStyle::kTyped) << file;
    const CorpusProgram original = LoadProgram(disks / (base + ".tfi"));
    ASSERT_TRUE(original.m_program.m_outcome) << base;
    const ProgramBuild built =
        BuildProgram(program.m_lines, ProgramForm::kImage, original.m_program.m_top, false);
    EXPECT_EQ(built.m_image, original.m_image) << file;
    ++listings;
  }
  EXPECT_EQ(listings, 14);
}

TEST(TokenizeCorpus, TypedSourcesTokeniseIntoTheirPrograms) {
  if (!fs::is_directory(kCorpus / "fiad")) GTEST_SKIP() << "no corpus at " << kCorpus;
  const std::pair<const char*, const char*> sources[] = {
      {"fiad/seanwo/BATTLESHIP.source.bas", "fiad/seanwo/BATTLESHIP.tfi"},
      {"fiad/seanwo/BLACKJACK.source.bas", "fiad/seanwo/BLACKJACK.tfi"},
      {"fiad/xdt99/bashello.bas", "fiad/xdt99/bashello.bin"},
      {"fiad/retroload/rl.txt", "fiad/retroload/rl.bin"},
  };
  for (const auto& [source, image] : sources) {
    const TokenizedProgram program = TokenizeProgram(ReadAll(kCorpus / source));
    ASSERT_TRUE(program.Ok()) << source;
    const ReadProgram original = LoadProgram(kCorpus / image).m_program;
    ASSERT_EQ(program.m_lines.size(), original.m_lines.size()) << source;
    for (size_t k = 0; k < original.m_lines.size(); ++k) {
      EXPECT_EQ(program.m_lines[k].m_number, original.m_lines[k].m_number) << source;
      EXPECT_EQ(program.m_lines[k].m_tokens, original.m_lines[k].m_tokens)
          << source << " line " << original.m_lines[k].m_number;
    }
  }
}

}  // namespace
}  // namespace tavlin
