// FIAD files: which files are taken as plain or TIFILES FIADs, the record
// counts their headers give, the fields of both header kinds, and the bytes
// written back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "FiadTestFiles.h"
#include "ScriptedHost.h"
#include "fiad/FiadFile.h"
#include "session/Session.h"

namespace tavlin {
namespace {

using test::Bytes;
using test::MakeFile;
using test::MakePlainFiad;
using test::MakeTifiles;

FiadRead Read(const Bytes& bytes, std::string_view fileName = "x.fiad") {
  return ReadFiad(bytes, fileName);
}

TEST(FiadFile, LeadText) {
  struct Case {
    std::string m_bytes;
    std::string m_expected;
  };
  const Case cases[] = {
      {"GAME      ", "GAME"},
      {"HELLOWORLD!", "HELLOWORLD"},  // at most ten
      {" GAME", ""},                  // a leading blank ends it at once
      {std::string("\x07TIFILES\0\x03", 10), "\x07TIFILES"},
      {"AB\x7F"
       "CD",
       "AB"},          // 127 ends it
      {"A~!", "A~!"},  // 126 and 33 belong to it
      {"", ""},
  };
  for (const Case& c : cases) {
    const Bytes bytes(c.m_bytes.begin(), c.m_bytes.end());
    EXPECT_EQ(LeadText(bytes), c.m_expected) << c.m_bytes;
  }
}

TEST(FiadFile, ReadDecidesKindAndRecordCount) {
  struct Case {
    const char* m_what;
    Bytes m_bytes;
    bool m_accepted;
    int m_recordCount;
    std::string m_name;
  };
  const Case cases[] = {
      {"9 records as a conversion writes them", MakePlainFiad("GAME", 896, 3, 64), true, 9, "GAME"},
      {"8 records, last sector full", MakePlainFiad("GAME", 640, 2, 0), true, 8, "GAME"},
      {"EOF offset 100: 612 bytes, rounded up", MakePlainFiad("GAME", 896, 3, 100), true, 10,
       "GAME"},
      {"sector count does not match the length", MakePlainFiad("GAME", 896, 2, 64), false, 0, ""},
      // The records the header's sectors hold up to the EOF offset: 612 bytes.
      {"TIFILES of 3 sectors", MakeTifiles(896, 3, 100), true, 10, "X"},
      {"TIFILES count wrong, plain test holds", MakeFile(896, "\x07TIFILES", {{9, 2}, {15, 3}}),
       true, 12, "\x07TIFILES"},
      {"128 bytes: header only", MakePlainFiad("GAME", 128, 0, 0), false, 0, ""},
      {"129 bytes: the shortest", MakePlainFiad("GAME", 129, 0, 0), true, 0, "GAME"},
      {"16383 bytes: the longest", MakePlainFiad("GAME", 16383, 63, 0), true, 252, "GAME"},
      {"16384 bytes", MakePlainFiad("GAME", 16384, 64, 0), false, 0, ""},
      {"TIFILES of 16384 bytes", MakeTifiles(16384, 64, 0), false, 0, ""},
      {"name begins with a blank", MakePlainFiad(" GAME", 896, 3, 64), false, 0, ""},
      {"0 sectors and EOF 64: negative, taken as 0", MakePlainFiad("GAME", 200, 0, 64), true, 0,
       "GAME"},
      {"0 sectors and EOF 100: negative, taken as 0", MakePlainFiad("GAME", 300, 0, 100), true, 0,
       "GAME"},
      {"empty file", Bytes{}, false, 0, ""},
  };
  for (const Case& c : cases) {
    const FiadRead result = Read(c.m_bytes);
    EXPECT_EQ(result.m_fiad.has_value(), c.m_accepted) << c.m_what;
    EXPECT_EQ(result.m_reason.empty(), c.m_accepted) << c.m_what;
    if (!c.m_accepted) continue;
    const Fiad& fiad = *result.m_fiad;
    EXPECT_EQ(TapeRecords(fiad), c.m_recordCount) << c.m_what;
    EXPECT_EQ(fiad.m_name, c.m_name) << c.m_what;
    // Every byte of the file is kept: the header as it was, the data after it.
    ASSERT_TRUE(fiad.m_keptHeader) << c.m_what;
    EXPECT_TRUE(std::equal(fiad.m_keptHeader->m_bytes.begin(), fiad.m_keptHeader->m_bytes.end(),
                           c.m_bytes.begin()))
        << c.m_what;
    EXPECT_EQ(fiad.m_data, Bytes(c.m_bytes.begin() + kHeaderBytes, c.m_bytes.end())) << c.m_what;
  }
}

// A name for a FIAD opened from a TIFILES file: the extended header's name
// field when it is text, otherwise the file's own name.
TEST(FiadFile, TifilesNaming) {
  struct Case {
    std::string m_nameField;
    std::string m_fileName;
    std::string m_expected;
  };
  const Case cases[] = {
      {"HELLO     ", "/some/where/x.tfi", "HELLO"},
      {std::string("HELLO\0\0\0\0\0", 10), "x.tfi", "HELLO"},  // padded with zeros
      {"MY-GAME_10", "x.tfi", "MY-GAME_10"},
      {"", "/corpus/fiad/retroload/rl.tifile", "RL"},  // no name field
      {"AB\x01", "atlantis_music.tfi", "ATLANTIS_M"},  // control byte: file name
      {"caf\xE9", "lower.case.name", "LOWER.CASE"},    // above 126: file name
      {"          ", "noext", "NOEXT"},                // blanks only: file name
      {"  LEAD", "x", "  LEAD"},                       // leading blanks stay
      {"", "/folder/   .tfi", "TIFILES"},              // never the empty name
  };
  for (const Case& c : cases) {
    const FiadRead read = Read(MakeTifiles(384, 1, 0, c.m_nameField), c.m_fileName);
    ASSERT_TRUE(read.m_fiad);
    EXPECT_EQ(read.m_fiad->m_name, c.m_expected) << c.m_fileName;
  }
}

TEST(FiadFile, BytesWrittenFollowTheHeader) {
  struct Case {
    const char* m_what;
    Bytes m_file;
    int m_eofOffset;  // set in the FIAD before writing; -1 leaves it
    size_t m_expectedLength;
    std::string m_nameField = {};  // the first ten bytes written, when not the file's
  };
  const Case cases[] = {
      {"plain: whole sectors", MakePlainFiad("GAME", 896, 3, 100), -1, 896},
      {"plain, last sector short in the file", MakePlainFiad("GAME", 700, 2, 64), -1, 640},
      // An emulator reads the sectors the header counts: the file keeps them all.
      {"TIFILES keeps every sector past its EOF offset", MakeTifiles(896, 3, 0), 100, 896},
      {"TIFILES with EOF offset 0 keeps all", MakeTifiles(896, 3, 0), 0, 896},
      {"TIFILES cut at its EOF offset grows to its sectors", MakeTifiles(740, 3, 100), -1, 896},
      // Its TIFILES count is wrong, so it was read as plain, and is written so;
      // its name field holds the name it is known by.
      {"TIFILES text, read as plain", MakeFile(896, "\x07TIFILES", {{9, 2}, {12, 100}, {15, 3}}),
       -1, 896, "\x07TIFILES  "},
  };
  for (const Case& c : cases) {
    FiadRead read = Read(c.m_file);
    ASSERT_TRUE(read.m_fiad) << c.m_what;
    if (c.m_eofOffset >= 0) read.m_fiad->m_eofOffset = c.m_eofOffset;
    const Bytes written = FiadFileBytes(*read.m_fiad);
    ASSERT_EQ(written.size(), c.m_expectedLength) << c.m_what;
    for (size_t i = 0; i < written.size(); ++i) {
      uint8_t expected = i < c.m_file.size() ? c.m_file[i] : 0;
      if (i < c.m_nameField.size()) expected = static_cast<uint8_t>(c.m_nameField[i]);
      const uint8_t actual = i == 12 && c.m_eofOffset >= 0 ? c.m_eofOffset : expected;
      ASSERT_EQ(static_cast<uint8_t>(written[i]), actual) << c.m_what << " byte " << i;
    }
  }
}

// Converted files of 8, 9 and 255 records go to disk and come back with the
// same count and bytes; the 255th record is not lost.
TEST(FiadFile, ConvertedFilesRoundTrip) {
  struct Case {
    int m_records;
    size_t m_length;
    uint8_t m_sectors;
    uint8_t m_eofOffset;
  };
  const Case cases[] = {{8, 640, 2, 0}, {9, 896, 3, 64}, {255, 16512, 64, 192}};
  for (const Case& c : cases) {
    auto session = CreateSession();
    ScriptedHost host;
    session->m_tape.m_block.m_recordCount = static_cast<int16_t>(c.m_records);
    for (int i = 1; i <= c.m_records * 64; ++i) {
      session->m_tape.m_recordBuffer[i] = static_cast<int16_t>((i * 13 + i / 256) & 0xFF);
    }
    StoreConvertedFiad(session->m_fiads, session->m_tape, session->m_log, host,
                       ConvertedNameOf(*session));
    const int slot = FindSlotByName(session->m_fiads, "TAPE1");
    ASSERT_EQ(slot, 1);
    const Bytes bytes = FiadFileBytes(session->m_fiads.m_slots[slot].m_fiad);
    ASSERT_EQ(bytes.size(), c.m_length) << c.m_records;
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 10), "TAPE1     ");
    EXPECT_EQ(bytes[12], 1);
    EXPECT_EQ(static_cast<uint8_t>(bytes[15]), c.m_sectors);
    EXPECT_EQ(static_cast<uint8_t>(bytes[16]), c.m_eofOffset);
    for (int i = 1; i <= c.m_records * 64; ++i) {
      ASSERT_EQ(static_cast<uint8_t>(bytes[127 + i]), session->m_tape.m_recordBuffer[i])
          << c.m_records << " records, data byte " << i;
    }
    if (c.m_length >= static_cast<size_t>(kFiadMaxLength)) continue;  // too long to open
    const FiadRead back = Read(bytes);
    ASSERT_TRUE(back.m_fiad);
    EXPECT_EQ(TapeRecords(*back.m_fiad), c.m_records);
  }
}

TEST(FiadFile, WriteReplacesALongerFileWhole) {
  test::TempDir dir;
  const std::string path = dir.File("GAME.FIAD");
  test::WriteAll(path, Bytes(5000, 0xEE));
  const Bytes file = MakePlainFiad("GAME", 896, 3, 64);
  const FiadRead read = Read(file);
  ASSERT_TRUE(read.m_fiad);
  const Outcome written = WriteFiadFile(*read.m_fiad, path);
  ASSERT_TRUE(written) << written.Message();
  EXPECT_EQ(test::ReadAll(path), file);
}

// A write that fails is reported with its reason, and a good file that stood
// under the name stays as it was.
TEST(FiadFile, FailedWriteIsReportedAndOldFileKept) {
  test::TempDir dir;
  const FiadRead read = Read(MakePlainFiad("GAME", 896, 3, 64));
  ASSERT_TRUE(read.m_fiad);
  const Fiad& slot = *read.m_fiad;

  const std::string missingFolder = dir.File("no/such/folder/GAME.FIAD");
  const Outcome refused = WriteFiadFile(slot, missingFolder);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.Message(),
            "Cannot write \"" + missingFolder + "\": No such file or directory.");

  const std::string path = dir.File("GAME.FIAD");
  const Bytes good(300, 0x55);
  test::WriteAll(path, good);
  Outcome full = Outcome::Ok();
  {
    test::FileSizeLimit limit(200);  // as if the disk filled up after 200 bytes
    full = WriteFiadFile(slot, path);
  }
  EXPECT_FALSE(full);
  EXPECT_EQ(full.Message(), "Cannot write \"" + path + "\": File too large.");
  EXPECT_EQ(test::ReadAll(path), good);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            1);  // no temporary file left behind
}

// Every field of the descriptor at its place in each header kind, written and
// read back: nothing is lost between a FIAD and its file, for either kind.
TEST(FiadFile, EveryFieldHasItsPlaceInBothHeaders) {
  Fiad fiad;
  fiad.m_name = "SCORES";
  fiad.m_flags = FileFlags(FileFlags::kInternal | FileFlags::kVariable | FileFlags::kProtected);
  fiad.m_recordsPerSector = 1;
  fiad.m_sectors = 3;
  fiad.m_eofOffset = 0x33;
  fiad.m_recordLength = 254;
  fiad.m_level3Records = 0x1234;
  fiad.m_data.assign(3 * kSectorBytes, 0x5A);
  struct Case {
    FiadHeaderKind m_kind;
    std::vector<std::pair<size_t, uint8_t>> m_bytes;  // header offset, value
  };
  const Case cases[] = {
      {FiadHeaderKind::Plain,
       {{0, 'S'},
        {5, 'S'},
        {6, ' '},
        {9, ' '},
        {12, 0x8A},
        {13, 1},
        {14, 0},
        {15, 3},
        {16, 0x33},
        {17, 254},
        {18, 0x34},
        {19, 0x12},
        {20, 0}}},
      {FiadHeaderKind::Tifiles,
       {{0, 7},
        {1, 'T'},
        {7, 'S'},
        {8, 0},
        {9, 3},
        {10, 0x8A},
        {11, 1},
        {12, 0x33},
        {13, 254},
        {14, 0x34},
        {15, 0x12},
        {16, 'S'},
        {21, 'S'},
        {22, ' '},
        {25, ' '},
        {26, 0}}},
  };
  for (const Case& c : cases) {
    fiad.m_kind = c.m_kind;
    const Bytes file = FiadFileBytes(fiad);
    ASSERT_EQ(file.size(), kHeaderBytes + 3u * kSectorBytes);
    for (const auto& [offset, value] : c.m_bytes) {
      EXPECT_EQ(file[offset], value) << "header byte " << offset;
    }
    const FiadRead read = Read(file);
    ASSERT_TRUE(read.m_fiad);
    const Fiad& back = *read.m_fiad;
    EXPECT_EQ(back.m_kind, c.m_kind);
    EXPECT_EQ(back.m_flags, fiad.m_flags);
    EXPECT_TRUE(back.m_flags.Internal() && back.m_flags.Variable() && back.m_flags.Protected());
    EXPECT_FALSE(back.m_flags.Program());
    EXPECT_EQ(back.m_name, "SCORES");
    EXPECT_EQ(back.m_recordsPerSector, 1);
    EXPECT_EQ(back.m_sectors, 3);
    EXPECT_EQ(back.m_eofOffset, 0x33);
    EXPECT_EQ(back.m_recordLength, 254);
    EXPECT_EQ(back.m_level3Records, 0x1234);
    EXPECT_EQ(back.m_data, fiad.m_data);
    EXPECT_EQ(FileTypeText(back), "INT/VAR 254 protected");
  }
  // A data file of a disk may count more sectors than a tape file has: the
  // count is a word, most significant byte first, in both kinds.
  fiad.m_sectors = 0x0102;
  fiad.m_kind = FiadHeaderKind::Plain;
  const Bytes plain = FiadFileBytes(fiad);
  EXPECT_EQ(plain.size(), kHeaderBytes + 0x0102u * kSectorBytes);
  EXPECT_EQ(plain[14], 0x01);
  EXPECT_EQ(plain[15], 0x02);
  fiad.m_kind = FiadHeaderKind::Tifiles;
  const Bytes tifiles = FiadFileBytes(fiad);
  EXPECT_EQ(tifiles[8], 0x01);
  EXPECT_EQ(tifiles[9], 0x02);
}

// A FIAD read from a file and written again in the other kind keeps every
// field; written back in its own kind it is the file it came from.
TEST(FiadFile, TifilesAndPlainRoundTrips) {
  const Bytes tifiles = MakeTifiles(896, 3, 100, "HELLO");
  FiadRead read = Read(tifiles);
  ASSERT_TRUE(read.m_fiad);
  Fiad fiad = *read.m_fiad;
  EXPECT_EQ(FiadFileBytes(fiad), tifiles);
  fiad.m_kind = FiadHeaderKind::Plain;
  const Bytes plain = FiadFileBytes(fiad);
  const FiadRead asPlain = Read(plain);
  ASSERT_TRUE(asPlain.m_fiad);
  EXPECT_EQ(asPlain.m_fiad->m_kind, FiadHeaderKind::Plain);
  EXPECT_EQ(asPlain.m_fiad->m_name, "HELLO");
  Fiad again = *asPlain.m_fiad;
  again.m_kind = FiadHeaderKind::Tifiles;
  const FiadRead back = Read(FiadFileBytes(again));
  ASSERT_TRUE(back.m_fiad);
  for (const Fiad* f : {&*asPlain.m_fiad, &*back.m_fiad}) {
    EXPECT_EQ(f->m_flags, fiad.m_flags);
    EXPECT_EQ(f->m_sectors, 3);
    EXPECT_EQ(f->m_eofOffset, 100);
    EXPECT_EQ(f->m_data, fiad.m_data);
    EXPECT_EQ(TapeRecords(*f), 10);
  }
  EXPECT_EQ(back.m_fiad->m_name, "HELLO");  // from the TIFILES name field written
}

// A program image becomes a program file of whole sectors with the EOF
// offset where the image ends; a tape's records end at a record's end.
TEST(FiadFile, ProgramFromAnImage) {
  struct Case {
    size_t m_imageBytes;
    int m_sectors;
    int m_eofOffset;
    int m_records;
  };
  const Case cases[] = {{0, 0, 0, 0},   {1, 1, 1, 1},     {64, 1, 64, 1},       {576, 3, 64, 9},
                        {512, 2, 0, 8}, {184, 1, 184, 3}, {16320, 64, 192, 255}};
  for (const Case& c : cases) {
    Bytes image(c.m_imageBytes);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 1);
    const Fiad fiad = ProgramFiad("PROG  ", image);
    EXPECT_EQ(fiad.m_name, "PROG");
    EXPECT_EQ(fiad.m_kind, FiadHeaderKind::Plain);
    EXPECT_TRUE(fiad.m_flags.Program());
    EXPECT_EQ(fiad.m_sectors, c.m_sectors) << c.m_imageBytes;
    EXPECT_EQ(fiad.m_eofOffset, c.m_eofOffset) << c.m_imageBytes;
    EXPECT_EQ(TapeRecords(fiad), c.m_records) << c.m_imageBytes;
    ASSERT_EQ(fiad.m_data.size(), static_cast<size_t>(c.m_sectors) * kSectorBytes);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), fiad.m_data.begin()));
    EXPECT_TRUE(std::all_of(fiad.m_data.begin() + static_cast<std::ptrdiff_t>(image.size()),
                            fiad.m_data.end(), [](uint8_t b) { return b == 0; }));
    const Bytes file = FiadFileBytes(fiad);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 10), "PROG      ");
    EXPECT_EQ(file[PlainHeader::kFlags], FileFlags::kProgram);
  }
}

// Re-saving an opened FIAD gives the file it came from, byte for byte: every
// corpus FIAD, TIFILES ones whose last sector ends before its end included.
TEST(FiadFile, EveryCorpusFiadIsSavedAsItCame) {
  const std::filesystem::path corpus = std::filesystem::path(TAVLIN_CORPUS_DIR) / "fiad";
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus in " << corpus;
  int opened = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || ext == ".txt" || ext == ".bas") continue;
    const Bytes file = test::ReadAll(entry.path().string());
    const FiadRead read = Read(file, entry.path().filename().string());
    if (!read.m_fiad) continue;
    ++opened;
    EXPECT_EQ(FiadFileBytes(*read.m_fiad), file) << entry.path();
  }
  EXPECT_GE(opened, 76);
  // The file that was cut at its EOF offset: 41 sectors, all of them kept.
  const Bytes battleship = test::ReadAll((corpus / "seanwo" / "BATTLESHIP.tfi").string());
  const FiadRead read = Read(battleship, "BATTLESHIP.tfi");
  ASSERT_TRUE(read.m_fiad);
  EXPECT_EQ(read.m_fiad->m_sectors, 41);
  EXPECT_EQ(FiadFileBytes(*read.m_fiad).size(), 128u + 41u * 256u);
}

}  // namespace
}  // namespace tavlin
