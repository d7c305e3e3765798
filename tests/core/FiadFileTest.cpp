// FIAD files: which files are taken as plain or TIFILES FIADs, the record
// counts their headers give, and the bytes written back.
#include <gtest/gtest.h>

#include <memory>

#include "FiadTestFiles.h"
#include "ScriptedHost.h"
#include "session/Session.h"
#include "fiad/FiadFile.h"

namespace tavlin {
namespace {

using test::Bytes;
using test::MakeFile;
using test::MakePlainFiad;
using test::MakeTifiles;

FiadReadResult Read(FiadList& list, const Bytes& bytes, std::string_view fileName = "x.fiad") {
  return ReadFiadFile(list, bytes, LeadText(bytes), fileName);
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
      {"TIFILES of 3 sectors", MakeTifiles(896, 3, 100), true, 12, "X"},
      {"TIFILES count wrong, plain test holds", MakeFile(896, "\x07TIFILES", {{9, 2}, {15, 3}}),
       true, 12, "\x07TIFILES"},
      {"128 bytes: header only", MakePlainFiad("GAME", 128, 0, 0), false, 0, ""},
      {"129 bytes: the shortest", MakePlainFiad("GAME", 129, 0, 0), true, 0, "GAME"},
      {"16383 bytes: the longest", MakePlainFiad("GAME", 16383, 63, 0), true, 253, "GAME"},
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
    auto list = std::make_unique<FiadList>();
    const FiadReadResult result = Read(*list, c.m_bytes);
    EXPECT_EQ(result.m_accepted, c.m_accepted) << c.m_what;
    EXPECT_EQ(result.m_recordCount, c.m_recordCount) << c.m_what;
    if (!c.m_accepted) continue;
    EXPECT_EQ(list->m_fiadName, c.m_name) << c.m_what;
    // Every byte of the file is in the work slot, entry i holding byte i - 1.
    for (size_t i = 0; i < c.m_bytes.size(); ++i) {
      ASSERT_EQ(list->m_slots[0].m_entries[1 + i], c.m_bytes[i]) << c.m_what << " byte " << i;
    }
    EXPECT_EQ(list->m_slots[0].m_entries[1 + c.m_bytes.size()], 0) << c.m_what;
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
    auto list = std::make_unique<FiadList>();
    const Bytes bytes = MakeTifiles(384, 1, 0, c.m_nameField);
    ASSERT_TRUE(Read(*list, bytes, c.m_fileName).m_accepted);
    EXPECT_EQ(list->m_fiadName, c.m_expected) << c.m_fileName;
  }
}

TEST(FiadFile, BytesWrittenFollowTheHeader) {
  struct Case {
    const char* m_what;
    Bytes m_file;
    int m_eofOffset;  // set in the slot before writing; -1 leaves it
    size_t m_expectedLength;
  };
  const Case cases[] = {
      {"plain: whole sectors", MakePlainFiad("GAME", 896, 3, 100), -1, 896},
      {"plain, last sector short in the file", MakePlainFiad("GAME", 700, 2, 64), -1, 640},
      {"TIFILES ends at its EOF offset", MakeTifiles(896, 3, 0), 100, 740},
      {"TIFILES with EOF offset 0 keeps all", MakeTifiles(896, 3, 0), 0, 896},
      // Its TIFILES count is wrong, so it was read as plain, and is written so.
      {"TIFILES text, read as plain", MakeFile(896, "\x07TIFILES", {{9, 2}, {12, 100}, {15, 3}}),
       -1, 896},
  };
  for (const Case& c : cases) {
    auto list = std::make_unique<FiadList>();
    ASSERT_TRUE(Read(*list, c.m_file).m_accepted) << c.m_what;
    FiadSlot& slot = list->m_slots[0];
    if (c.m_eofOffset >= 0) slot.m_entries[1 + 12] = static_cast<int16_t>(c.m_eofOffset);
    const std::string written = FiadFileBytes(slot);
    ASSERT_EQ(written.size(), c.m_expectedLength) << c.m_what;
    for (size_t i = 0; i < written.size(); ++i) {
      const uint8_t expected = i < c.m_file.size() ? c.m_file[i] : 0;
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
    StoreConvertedFiad(session->m_fiads, session->m_tape, session->m_log, host, ConvertedNameOf(*session));
    const int slot = FindSlotByName(session->m_fiads, "TAPE1");
    ASSERT_EQ(slot, 1);
    const std::string bytes = FiadFileBytes(session->m_fiads.m_slots[slot]);
    ASSERT_EQ(bytes.size(), c.m_length) << c.m_records;
    EXPECT_EQ(bytes.substr(0, 10), "TAPE1     ");
    EXPECT_EQ(bytes[12], 1);
    EXPECT_EQ(static_cast<uint8_t>(bytes[15]), c.m_sectors);
    EXPECT_EQ(static_cast<uint8_t>(bytes[16]), c.m_eofOffset);
    for (int i = 1; i <= c.m_records * 64; ++i) {
      ASSERT_EQ(static_cast<uint8_t>(bytes[127 + i]), session->m_tape.m_recordBuffer[i])
          << c.m_records << " records, data byte " << i;
    }
    if (c.m_length >= static_cast<size_t>(kFiadMaxLength)) continue;  // too long to open
    auto list = std::make_unique<FiadList>();
    const Bytes file(bytes.begin(), bytes.end());
    const FiadReadResult back = Read(*list, file);
    EXPECT_TRUE(back.m_accepted);
    EXPECT_EQ(back.m_recordCount, c.m_records);
  }
}

TEST(FiadFile, WriteReplacesALongerFileWhole) {
  test::TempDir dir;
  const std::string path = dir.File("GAME.FIAD");
  test::WriteAll(path, Bytes(5000, 0xEE));
  auto list = std::make_unique<FiadList>();
  const Bytes file = MakePlainFiad("GAME", 896, 3, 64);
  ASSERT_TRUE(Read(*list, file).m_accepted);
  const Outcome written = WriteFiadFile(list->m_slots[0], path);
  ASSERT_TRUE(written) << written.Message();
  EXPECT_EQ(test::ReadAll(path), file);
}

// A write that fails is reported with its reason, and a good file that stood
// under the name stays as it was.
TEST(FiadFile, FailedWriteIsReportedAndOldFileKept) {
  test::TempDir dir;
  auto list = std::make_unique<FiadList>();
  ASSERT_TRUE(Read(*list, MakePlainFiad("GAME", 896, 3, 64)).m_accepted);
  const FiadSlot& slot = list->m_slots[0];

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

}  // namespace
}  // namespace tavlin
