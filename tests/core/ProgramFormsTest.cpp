// The forms a TI saves a program in, as FIADs: the program image (protected or
// not, any top), the long format of Extended BASIC with the memory expansion
// and the MERGE format. Each is written, read back, and listed as a PROGRAM
// file of the same lines is listed.
#include <gtest/gtest.h>

#include <filesystem>

#include "CorpusListing.h"
#include "basic/ProgramFiad.h"
#include "basic/Tokenizer.h"
#include "core/Host.h"
#include "fiad/FiadFile.h"
#include "session/Session.h"
#include "viewer/Listing.h"

namespace tavlin {
namespace {

const char kText[] =
    "10 REM  TEST  \r\n"
    "20 PRINT \"HELLO\";A$ :: GOTO 10\r\n"
    "30 ON X GOSUB 10,20\r\n"
    "40 END \r\n";

std::vector<ProgramLine> Lines() {
  const TokenizedProgram program = TokenizeProgram(kText);
  EXPECT_TRUE(program.Ok());
  return program.m_lines;
}

int Word(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] << 8 | bytes[at + 1];
}

// The FIAD file as Save As writes it.
std::vector<uint8_t> FileOf(const ProgramFiadBuild& built) {
  return FiadFileBytes(built.m_fiad);
}

// The FIAD's listing as Save All writes it, and the header box.
struct Listing {
  std::string m_text;
  std::string m_header;
  std::string m_note;
  ListingKind m_kind = ListingKind::kNothing;
};

// Lists the FIAD as Open stores it from its file.
Listing ListFiad(const Fiad& fiad) {
  std::unique_ptr<Session> session = CreateSession();
  Host quiet;
  FiadRead read = ReadFiad(FiadFileBytes(fiad), "P");
  EXPECT_TRUE(read.m_fiad.has_value());
  if (!read.m_fiad) return {};
  const int slot = AddFiadToList(session->m_fiads, session->m_log, quiet, std::move(*read.m_fiad));
  EXPECT_GE(slot, 1);
  session->m_listing.m_textOnlyMode = true;
  Listing listing;
  listing.m_kind = ShowBasicListing(session->m_listing, session->m_fiads,
                                    ListingWorkBuffer(session->m_tape), slot);
  listing.m_text = session->m_listing.m_text;
  listing.m_header = session->m_listing.m_header;
  listing.m_note = session->m_listing.m_note;
  return listing;
}

ProgramFiadBuild Build(ProgramFileOptions options) {
  const std::vector<ProgramLine> lines = Lines();
  ProgramFiadBuild built = BuildProgramFiad("PROG", lines, options);
  EXPECT_TRUE(built.m_outcome) << built.m_outcome.Message();
  return built;
}

TEST(ProgramForms, AProgramFileHoldsTheImage) {
  for (const bool tifiles : {false, true}) {
    const ProgramFiadBuild built = Build({ProgramForm::kImage, false, std::nullopt, tifiles});
    const std::vector<uint8_t> file = FileOf(built);
    const int image = built.m_programBytes;
    EXPECT_EQ(image, ProgramImageLength(Lines()));
    // The header: a program file of whole sectors, the EOF offset where the image ends.
    const int sectors = Word(file, tifiles ? TifilesHeader::kSectors : PlainHeader::kSectors);
    EXPECT_EQ(file[tifiles ? TifilesHeader::kFlags : PlainHeader::kFlags], FileFlags::kProgram);
    EXPECT_EQ(sectors, (image + 255) / 256);
    EXPECT_EQ(file[tifiles ? TifilesHeader::kEofOffset : PlainHeader::kEofOffset], image % 256);
    EXPECT_EQ(file.size(), 128u + 256u * static_cast<size_t>(sectors));
    EXPECT_EQ(LeadText(file), tifiles ? "\x07TIFILES" : "PROG");
    // The image: its last byte at >37D7, the check word the table's ends XORed.
    const std::vector<uint8_t> data(file.begin() + 128, file.end());
    const int end = Word(data, 2), start = Word(data, 4);
    EXPECT_EQ(Word(data, 6), kDefaultTop);
    EXPECT_EQ(Word(data, 0), end ^ start);
    EXPECT_EQ(end - start + 1, 16);  // four entries
    EXPECT_EQ(kDefaultTop - start + 1 + 8, image);
    const ReadProgram read = ReadProgramFiad(built.m_fiad);
    ASSERT_TRUE(read.m_outcome);
    EXPECT_FALSE(read.m_protected);
    EXPECT_TRUE(read.m_checked);
    ASSERT_EQ(read.m_lines.size(), 4u);
    EXPECT_EQ(read.m_lines[0].m_number, 10);  // the table's end first: the lowest number
    EXPECT_EQ(read.m_lines[3].m_tokens, Lines()[3].m_tokens);
  }
}

TEST(ProgramForms, ProtectedAndOtherTops) {
  const ProgramFiadBuild built = Build({ProgramForm::kImage, true, 0x3FFF, false});
  const std::vector<uint8_t>& data = built.m_fiad.m_data;
  const int end = Word(data, 2), start = Word(data, 4);
  EXPECT_EQ(Word(data, 6), 0x3FFF);
  EXPECT_EQ(Word(data, 0), (0x10000 - (end ^ start)) & 0xFFFF);
  const ReadProgram read = ReadProgramFiad(built.m_fiad);
  ASSERT_TRUE(read.m_outcome);
  EXPECT_TRUE(read.m_protected);

  // Listed as the same program is, and said to be protected.
  const Listing plain = ListFiad(Build({}).m_fiad);
  const Listing guarded = ListFiad(built.m_fiad);
  EXPECT_EQ(guarded.m_kind, ListingKind::kProgram);
  EXPECT_EQ(guarded.m_text, plain.m_text);
  EXPECT_TRUE(plain.m_note.empty());
  EXPECT_EQ(guarded.m_note, kProtectedNote);
  // First in the header box, where it shows without scrolling.
  EXPECT_TRUE(guarded.m_header.starts_with(std::string(kProtectedNote) + "\r\nFIAD Label: PROG"));
  EXPECT_TRUE(plain.m_header.starts_with("FIAD Label: PROG"));
  EXPECT_EQ(plain.m_text, std::string(kText));
}

TEST(ProgramForms, TheLongFormatIsOneRecordASector) {
  const ProgramFiadBuild built = Build({ProgramForm::kLong, false, std::nullopt, true});
  const std::vector<uint8_t> file = FileOf(built);
  EXPECT_EQ(file[TifilesHeader::kFlags], 0x82);  // INT/VAR
  EXPECT_EQ(file[TifilesHeader::kRecordsPerSector], 1);
  EXPECT_EQ(file[TifilesHeader::kRecordLength], 254);
  EXPECT_EQ(Word(file, TifilesHeader::kSectors), 2);
  EXPECT_EQ(file[TifilesHeader::kLevel3Records], 2);  // the sector count, low byte first
  // Sector 1: >ABCD, start, end, the check word, top >FFE7; then the mark.
  const std::vector<uint8_t> data(file.begin() + 128, file.end());
  ASSERT_EQ(data[0], 10);
  EXPECT_EQ(Word(data, 1), kLongMarker);
  const int start = Word(data, 3), end = Word(data, 5);
  EXPECT_EQ(Word(data, 7), start ^ end);
  EXPECT_EQ(Word(data, 9), kLongTop);
  EXPECT_EQ(data[11], 0xFF);
  // Sector 2: the memory from the table's start to the top, then the mark,
  // whose place is the EOF offset.
  const int memory = kLongTop - start + 1;
  EXPECT_EQ(data[256], memory);
  EXPECT_EQ(data[256 + 1 + static_cast<size_t>(memory)], 0xFF);
  EXPECT_EQ(file[TifilesHeader::kEofOffset], 1 + memory);

  const Listing listing = ListFiad(built.m_fiad);
  EXPECT_EQ(listing.m_kind, ListingKind::kProgram);
  EXPECT_EQ(listing.m_text, std::string(kText));
  EXPECT_EQ(listing.m_note, kLongFormNote);
  char addresses[80];
  std::snprintf(addresses, sizeof addresses, "First Line Address: %04X Hex", end);
  EXPECT_NE(listing.m_header.find(addresses), std::string::npos) << listing.m_header;
}

TEST(ProgramForms, TheMergeFormatIsALineARecord) {
  const ProgramFiadBuild built = Build({ProgramForm::kMerge, false, std::nullopt, false});
  const std::vector<uint8_t> file = FileOf(built);
  EXPECT_EQ(file[PlainHeader::kFlags], 0x80);  // DIS/VAR
  EXPECT_EQ(file[PlainHeader::kRecordLength], 163);
  const std::vector<uint8_t> data(file.begin() + 128, file.end());
  const std::vector<std::vector<uint8_t>> records =
      ReadVariableRecords(data, Word(file, PlainHeader::kSectors), file[PlainHeader::kEofOffset]);
  const std::vector<ProgramLine> lines = Lines();
  ASSERT_EQ(records.size(), lines.size() + 1);
  for (size_t k = 0; k < lines.size(); ++k) {
    EXPECT_EQ(Word(records[k], 0), lines[k].m_number);
    EXPECT_EQ(std::vector<uint8_t>(records[k].begin() + 2, records[k].end()), lines[k].m_tokens);
  }
  EXPECT_EQ(records.back(), (std::vector<uint8_t>{0xFF, 0xFF}));

  const Listing listing = ListFiad(built.m_fiad);
  EXPECT_EQ(listing.m_text, std::string(kText));
  EXPECT_EQ(listing.m_note, kMergeFormNote);
}

TEST(ProgramForms, WhatCannotBeWrittenIsRefused) {
  // A MERGE record holds a line of 160 token bytes at most.
  std::vector<ProgramLine> wide = {{10, std::vector<uint8_t>(162, 'A')}};
  wide[0].m_tokens.back() = 0;
  const ProgramFiadBuild merge =
      BuildProgramFiad("W", wide, {ProgramForm::kMerge, false, std::nullopt, false});
  EXPECT_EQ(merge.m_outcome.Message(),
            "line 10 holds 161 token bytes; a MERGE record holds 160 at most");
  // Memory below the top, and the expansion's high memory.
  std::vector<ProgramLine> many;
  for (int n = 1; n <= 200; ++n) many.push_back({n, std::vector<uint8_t>(120, 'A')});
  EXPECT_EQ(BuildProgramFiad("M", many, {ProgramForm::kImage, false, 0x1000}).m_outcome.Message(),
            "the program takes 25000 bytes of memory; from >0000 to >1000 there are only 4097");
  EXPECT_EQ(BuildProgramFiad("M", many, {ProgramForm::kLong, false, std::nullopt, false})
                .m_outcome.Message(),
            "the program takes 25000 bytes of memory; from >A000 to >FFE7 there are only 24552");
  EXPECT_EQ(FiadNameProblem("TWO WORDS"),
            "a FIAD's name holds no blank, no '.' and no control character");
  EXPECT_EQ(FiadNameProblem("ELEVENCHARS"), "a FIAD's name has 1 to 10 characters");
  EXPECT_EQ(FiadNameProblem("DSK1"), "");
}

TEST(ProgramForms, BrokenRecordsListAsTheDump) {
  ProgramFiadBuild built = Build({ProgramForm::kLong, false, std::nullopt, false});
  built.m_fiad.m_data[1] = 0x12;  // not >ABCD
  const Listing listing = ListFiad(built.m_fiad);
  EXPECT_EQ(listing.m_kind, ListingKind::kDump);
  EXPECT_TRUE(listing.m_note.empty());
}

// A long program saved by Extended BASIC itself, made again from its lines:
// the same header, and the same first record.
TEST(ProgramForms, TheLongFormatAsExtendedBasicSavesIt) {
  const std::filesystem::path path = test::kCorpus / "fiad/cheungchang7/ATLANTIS_ATLANTIS.tfi";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus at " << test::kCorpus;
  const std::string content = test::ReadAll(path);
  const std::vector<uint8_t> saved(content.begin(), content.end());
  const ReadProgram program = ReadProgramFiad(test::FiadOfFile(saved));
  ASSERT_TRUE(program.m_outcome);
  ASSERT_EQ(program.m_lines.size(), 407u);
  const ProgramFiadBuild built = BuildProgramFiad("ATLANTIS", program.m_lines,
                                                  {ProgramForm::kLong, false, std::nullopt, true});
  ASSERT_TRUE(built.m_outcome);
  const std::vector<uint8_t> file = FileOf(built);
  ASSERT_EQ(file.size(), saved.size());
  EXPECT_TRUE(std::equal(saved.begin() + 8, saved.begin() + 16, file.begin() + 8));
  EXPECT_TRUE(std::equal(saved.begin() + 128, saved.begin() + 384, file.begin() + 128));
}

}  // namespace
}  // namespace tavlin
