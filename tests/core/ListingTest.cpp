// The TI-BASIC listing: keyword rendering, strings, line numbers, the ON ...
// GOTO spacing, block markers, the header box, the fallback to the dump, and the
// work buffer left zeroed.
#include <gtest/gtest.h>

#include <algorithm>

#include "FiadTestFiles.h"
#include "ListingFixtures.h"
#include "basic/TokenTable.h"
#include "fiad/FiadFile.h"
#include "session/Session.h"
#include "viewer/HexDump.h"
#include "viewer/Listing.h"

namespace tavlin {
namespace {

using test::ProgramImage;
using test::ProgramLine;
using test::Tokens;

class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_session = CreateSession();
    ASSERT_TRUE(m_session);
  }

  // Lists `lines` as a converted tape file in slot 1 and returns ListingText.
  std::string List(const std::vector<ProgramLine>& lines, int gap = 0) {
    test::PutPlainFiad(*m_session, 1, "TEST", ProgramImage(lines, gap));
    m_session->m_listing.m_textOnlyMode = true;
    EXPECT_EQ(ShowBasicListing(m_session->m_listing, m_session->m_fiads,
                               ListingWorkBuffer(m_session->m_tape), 1),
              ListingKind::kProgram);
    return m_session->m_listing.m_text;
  }

  bool WorkBufferIsZero() const {
    const auto& buffer = m_session->m_tape.m_byteStream;
    return std::all_of(buffer.begin(), buffer.begin() + kWorkBufferEnd + 1,
                       [](int16_t v) { return v == 0; });
  }

  std::unique_ptr<Session> m_session;
};

TEST(TokenTable, LaterTextsWinAndGapsStayEmpty) {
  EXPECT_EQ(kTokenTable.size(), 126u);  // 125 pairs and the end pair
  EXPECT_EQ(kTokenTable.back().m_number, "-1");
  std::array<std::string_view, kTokenCount> texts;
  LoadTokenTexts(texts);
  const struct {
    int m_token;
    std::string_view m_text;
  } cases[] = {
      {0, "RUN "},     {2, "CONTINUE "},   {5, "NUMBER "}, {7, "RESEQUENCE "},
      {9, "EDIT "},    {10, ""},           {128, ""},      {129, " ELSE "},
      {130, " :: "},   {170, "LINPUT"},    {171, ""},      {175, ""},
      {176, " THEN "}, {185, ""},          {198, ""},      {199, "quoted string"},
      {225, "RPT$"},   {226, ""},          {231, ""},      {232, "NUMERIC"},
      {242, ""},       {254, " VALIDATE"}, {255, ""},      {256, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(texts[static_cast<size_t>(c.m_token)], c.m_text) << c.m_token;
  EXPECT_EQ(
      std::count_if(texts.begin(), texts.end(), [](std::string_view t) { return !t.empty(); }),
      122);
}

// Each row is one program; the listing is compared whole.
TEST_F(ListingTest, RendersLines) {
  const struct {
    const char* m_what;
    std::vector<ProgramLine> m_lines;
    std::string m_expected;
  } cases[] = {
      {"a quoted string", {{100, Tokens("{156}{199}{5}HELLO{0}")}}, "100 PRINT \"HELLO\"\r\n"},
      {"ON ... GOTO gets a space before GOTO",
       {{100, Tokens("{155}X{134}{201}{0}{100}{179}{201}{0}{200}{0}")}},
       "100 ON X GOTO 100,200\r\n"},
      {"ON ... GOSUB as well", {{5, Tokens("{155}I{135}{201}{0}{9}{0}")}}, "5 ON I GOSUB 9\r\n"},
      {"the pending ON survives the end of its line",
       {{10, Tokens("{155}X{0}")}, {20, Tokens("{134}{201}{0}{100}{0}")}},
       "10 ON X\r\n20  GOTO 100\r\n"},
      {"a line number ends the pending ON",
       {{10, Tokens("{155}X{134}{201}{0}{100}{0}")}, {20, Tokens("{134}{201}{0}{100}{0}")}},
       "10 ON X GOTO 100\r\n20 GOTO 100\r\n"},
      {"GOTO without ON", {{30, Tokens("{134}{201}{0}{30}{0}")}}, "30 GOTO 30\r\n"},
      {"an unknown token", {{100, Tokens("{128}{0}")}}, "100  !(128)! \r\n"},
      {"0 before the line's end is a keyword", {{1, Tokens("{0}A{0}")}}, "1 RUN A\r\n"},
      {"an unquoted string, names, operators",
       {{40, Tokens("{147}{200}{2}12{179}{200}{3}ABC{0}")},
        {50, Tokens("A{190}{200}{1}1{193}B{0}")}},
       "40 DATA 12,ABC\r\n50 A=1+B\r\n"},
      {"string bytes are kept, a 0 inside adds nothing",
       {{60, Tokens("{156}{199}{4}a{0}{233}{10}{0}")}},
       "60 PRINT \"a\xE9\n\"\r\n"},
      {"a string's bytes are not tokens",
       {{70, Tokens("{199}{2}{156}{201}{0}")}},
       "70 \"\x9C\xC9\"\r\n"},
      {"Extended BASIC separators",
       {{80, Tokens("{132}A{176}{201}{0}{90}{129}{156}{130}{154}HI{0}")}},
       "80 IF A THEN 90 ELSE PRINT  :: REM HI\r\n"},
      {"an empty line", {{90, Tokens("")}}, "90 \r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(List(c.m_lines), c.m_expected) << c.m_what;
}

TEST_F(ListingTest, ShowRecordsMarksTheBlocksOfEntryAndLine) {
  m_session->m_listing.m_showRecords = true;
  // One line: its table entry sits at positions 137..140 (q = 139, block 3);
  // 58 bytes of gap put its length byte at 199 and its first token at 200,
  // in block 4.
  EXPECT_EQ(List({{100, Tokens("{156}{199}{5}HELLO{0}")}}, 58),
            "<3> 100 <004> PRINT \"HELLO\"\r\n");
  // Three lines: the walk goes from the table's end (block 3) to its start.
  EXPECT_EQ(List({{1, Tokens("A{0}")}, {2, Tokens("B{0}")}, {3, Tokens("C{0}")}}, 300),
            "<3> 1 <008> A\r\n<3> 2 <008> B\r\n<3> 3 <008> C\r\n");
  EXPECT_TRUE(m_session->m_listing.m_showRecords);  // an option, kept across listings
}

TEST_F(ListingTest, HeaderBoxOfPlainAndTifilesFiads) {
  const std::vector<uint8_t> image = ProgramImage({{100, Tokens("{156}{199}{5}HELLO{0}")}});
  // Plain: A1 = 3703, A2 = 3700, A3 = the last line byte; 1 record, 1 sector.
  test::PutPlainFiad(*m_session, 1, "HELLO", image);
  ASSERT_EQ(ShowBasicListing(m_session->m_listing, m_session->m_fiads,
                             ListingWorkBuffer(m_session->m_tape), 1),
            ListingKind::kProgram);
  EXPECT_EQ(m_session->m_listing.m_header,
            "FIAD Label: HELLO     \r\n"
            "First Line Address: 3703 Hex\r\n"
            "Start File Address: 3700 Hex\r\n"
            "End Address: 370D Hex\r\n"
            "1 Records 256 Bytes");
  // TIFILES: the label is "TIFILES" and S comes from byte 9.
  std::vector<uint8_t> big = image;
  big.resize(700);  // 3 sectors
  test::PutTifilesFiad(*m_session, 2, "HELLO", big);
  ASSERT_EQ(ShowBasicListing(m_session->m_listing, m_session->m_fiads,
                             ListingWorkBuffer(m_session->m_tape), 2),
            ListingKind::kProgram);
  EXPECT_EQ(m_session->m_listing.m_header,
            "FIAD Label: TIFILES\r\n"
            "First Line Address: 3703 Hex\r\n"
            "Start File Address: 3700 Hex\r\n"
            "End Address: 370D Hex\r\n"
            "3 Records 768 Bytes");
  EXPECT_EQ(m_session->m_listing.m_text, "100 PRINT \"HELLO\"\r\n");
  FinishListing(m_session->m_listing, ListingWorkBuffer(m_session->m_tape));
}

TEST_F(ListingTest, ImagesThatAreNoProgramFallBackToTheDump) {
  const auto withWords = [](int a1, int a2) {
    std::vector<uint8_t> image(64, 0);
    image[2] = static_cast<uint8_t>(a1 >> 8);
    image[3] = static_cast<uint8_t>(a1);
    image[4] = static_cast<uint8_t>(a2 >> 8);
    image[5] = static_cast<uint8_t>(a2);
    return image;
  };
  std::vector<uint8_t> wildPointer = ProgramImage({{100, Tokens("{156}{0}")}});
  wildPointer[10] = 0x10;  // the line's pointer now lies far below A2
  // t = A1 - A2 + 136 is the table's end in the work buffer. With A2 = 0 the
  // zero pointers of an empty table point at position 136, inside the image.
  const struct {
    const char* m_what;
    std::vector<uint8_t> m_image;
    ListingKind m_kind;
  } cases[] = {
      {"A1 < A2 - 135: t = 0", withWords(0x3700 - 136, 0x3700), ListingKind::kDump},
      {"A1 = A2 - 135: t = 1", withWords(0x3700 - 135, 0x3700), ListingKind::kProgram},
      {"t = 4000", withWords(3864, 0), ListingKind::kProgram},
      {"t = 4001", withWords(3865, 0), ListingKind::kDump},
      {"a line outside the image", wildPointer, ListingKind::kDump},
      {"all zeros: one entry, line 0", std::vector<uint8_t>(200, 0), ListingKind::kProgram},
  };
  for (const auto& c : cases) {
    test::PutPlainFiad(*m_session, 3, "X", c.m_image);
    m_session->m_listing.m_textOnlyMode = true;
    EXPECT_EQ(ShowBasicListing(m_session->m_listing, m_session->m_fiads,
                               ListingWorkBuffer(m_session->m_tape), 3),
              c.m_kind)
        << c.m_what;
    const ListingState& listing = m_session->m_listing;
    if (c.m_kind == ListingKind::kDump) {
      // The FIAD's 384 bytes (header and one sector): 6 full lines a part.
      EXPECT_EQ(listing.m_lineCount, 20) << c.m_what;
      EXPECT_EQ(listing.m_text.substr(0, 85),
                "Non TI-BASIC or corrupt file.\r\n\r\nHex: 384 Bytes\r\n"
                "----------------------------------\r\n")
          << c.m_what;
    }
    EXPECT_TRUE(WorkBufferIsZero()) << c.m_what;
  }
  // A table position from 1 to 135 walks no entry: an empty listing.
  test::PutPlainFiad(*m_session, 3, "X", withWords(0x3700 - 100, 0x3700));
  m_session->m_listing.m_textOnlyMode = true;
  EXPECT_EQ(ShowBasicListing(m_session->m_listing, m_session->m_fiads,
                             ListingWorkBuffer(m_session->m_tape), 3),
            ListingKind::kProgram);
  EXPECT_EQ(m_session->m_listing.m_text, "");
}

TEST_F(ListingTest, NothingToListForAFreeSlot) {
  m_session->m_listing.m_text = "old";
  m_session->m_listing.m_textOnlyMode = true;
  EXPECT_EQ(ShowBasicListing(m_session->m_listing, m_session->m_fiads,
                             ListingWorkBuffer(m_session->m_tape), 5),
            ListingKind::kNothing);
  EXPECT_EQ(ShowBasicListing(m_session->m_listing, m_session->m_fiads,
                             ListingWorkBuffer(m_session->m_tape), 0),
            ListingKind::kNothing);
  EXPECT_EQ(ShowBasicListing(m_session->m_listing, m_session->m_fiads,
                             ListingWorkBuffer(m_session->m_tape), 33),
            ListingKind::kNothing);
  EXPECT_EQ(m_session->m_listing.m_text, "");
  EXPECT_FALSE(m_session->m_listing.m_textOnlyMode);
}

TEST_F(ListingTest, WorkBufferIsKeptForTheWindowThenZeroed) {
  // Something of the tape layer's in the buffer beforehand, position 0 too.
  m_session->m_tape.m_byteStream.fill(0x55);
  test::PutPlainFiad(*m_session, 1, "T", ProgramImage({{100, Tokens("{156}{0}")}}));
  ASSERT_EQ(ShowBasicListing(m_session->m_listing, m_session->m_fiads,
                             ListingWorkBuffer(m_session->m_tape), 1),
            ListingKind::kProgram);
  const auto& buffer = m_session->m_tape.m_byteStream;
  EXPECT_EQ(buffer[1], 'T');     // header byte 0
  EXPECT_EQ(buffer[129], 0xAB);  // data byte 0
  EXPECT_EQ(buffer[385], 0);     // beyond the FIAD's 384 bytes: cleared
  EXPECT_EQ(buffer[kWorkBufferEnd], 0);
  EXPECT_EQ(buffer[kWorkBufferEnd + 1], 0x55);  // not the listing's
  ShowRawData(m_session->m_listing, ListingWorkBuffer(m_session->m_tape));
  EXPECT_EQ(m_session->m_listing.m_lines[1], "Raw Data");
  EXPECT_EQ(m_session->m_listing.m_lines[5].substr(0, 4), "5420");  // "T "
  FinishListing(m_session->m_listing, ListingWorkBuffer(m_session->m_tape));
  EXPECT_TRUE(WorkBufferIsZero());
  EXPECT_FALSE(m_session->m_listing.m_textOnlyMode);
  // Save All's way: the buffer is zeroed at once.
  m_session->m_listing.m_textOnlyMode = true;
  ASSERT_EQ(ShowBasicListing(m_session->m_listing, m_session->m_fiads,
                             ListingWorkBuffer(m_session->m_tape), 1),
            ListingKind::kProgram);
  EXPECT_TRUE(WorkBufferIsZero());
  EXPECT_FALSE(m_session->m_listing.m_textOnlyMode);
}

// A listing copies the FIAD file as it is saved: the header and every sector.
TEST(ListingByteCount, HeaderAndDataToTheSectorEnd) {
  const struct {
    const char* m_what;
    test::Bytes m_file;
    int m_expected;
  } cases[] = {
      {"9 records, EOF offset 64", test::MakePlainFiad("GAME", 896, 3, 64), 896},
      {"8 records, EOF offset 0 (256)", test::MakePlainFiad("GAME", 640, 2, 0), 640},
      {"no records", test::MakePlainFiad("GAME", 129, 0, 0), 128},
      // 10 records by the EOF offset; nothing past the file's three sectors.
      {"odd EOF offset read from a file", test::MakePlainFiad("GAME", 896, 3, 100), 896},
      {"bytes past the header's sectors", test::MakePlainFiad("GAME", 1000, 3, 0), 896},
      // Byte 16 of a TIFILES header is part of its name.
      {"TIFILES of 3 sectors", test::MakeTifiles(896, 3, 100, "CHESS"), 896},
      {"TIFILES cut at its EOF offset", test::MakeTifiles(740, 3, 100), 896},
  };
  for (const auto& c : cases) {
    const FiadRead read = ReadFiad(c.m_file, "x");
    ASSERT_TRUE(read.m_fiad) << c.m_what;
    EXPECT_EQ(ListingByteCount(*read.m_fiad), c.m_expected) << c.m_what;
  }
  // A file larger than a dump shows is cut to what it shows.
  Fiad large;
  large.m_sectors = 300;
  EXPECT_EQ(ListingByteCount(large), kDumpMaxBytes);
  EXPECT_EQ(kDumpMaxBytes, 31744);
}

}  // namespace
}  // namespace tavlin
