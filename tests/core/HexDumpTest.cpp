// The hex and character dump: line layout at and around 64-byte boundaries,
// and the character rule.
#include <gtest/gtest.h>

#include <vector>

#include "viewer/Cp1252.h"
#include "viewer/HexDump.h"

namespace tavlin {
namespace {

// Dumps `count` bytes, byte k (1..count) being `value(k)`, under `title`.
template <typename Value>
ListingState Dump(int count, Value value, std::string title = "Raw Data") {
  std::vector<int16_t> buffer(static_cast<size_t>(count) + 1, 0);
  for (int k = 1; k <= count; ++k) buffer[static_cast<size_t>(k)] = static_cast<int16_t>(value(k));
  ListingState listing;
  listing.m_text = std::move(title);
  listing.m_byteCount = count;
  ShowHexDump(listing, buffer);
  return listing;
}

std::vector<std::string> Lines(const ListingState& listing) {
  return {listing.m_lines.begin() + 1, listing.m_lines.begin() + 1 + listing.m_lineCount};
}

TEST(HexDump, LayoutAtTheLineBoundaries) {
  const std::string rule(34, '-');
  const std::string ff64(128, 'F');
  const auto byteAt = [](int k) { return k <= 128 ? (k <= 64 ? 0xFF : 0xAA) : 0x41; };
  const auto row = [](const std::string& pair, int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += pair;
    return s;
  };
  // 130 bytes: two full lines and a partial one in each part.
  EXPECT_EQ(Lines(Dump(130, byteAt)),
            (std::vector<std::string>{"Raw Data", "", "Hex: 130 Bytes", rule, ff64, row("AA", 64),
                                      "4141", kDumpCharsTitle.data(), rule, row("\xFF", 64),
                                      row("\xAA", 64), "AA"}));
  // 128 bytes: each part ends with an empty line.
  EXPECT_EQ(Lines(Dump(128, byteAt, "Non TI-BASIC or corrupt file.")),
            (std::vector<std::string>{"Non TI-BASIC or corrupt file.", "", "Hex: 128 Bytes", rule,
                                      ff64, row("AA", 64), "", kDumpCharsTitle.data(), rule,
                                      row("\xFF", 64), row("\xAA", 64), ""}));
  // No bytes at all.
  EXPECT_EQ(Lines(Dump(0, byteAt)),
            (std::vector<std::string>{"Raw Data", "", "Hex: 0 Bytes", rule, "",
                                      kDumpCharsTitle.data(), rule, ""}));
}

TEST(HexDump, CharacterRule) {
  const struct {
    int m_byte;
    const char* m_hex;
    char m_char;
  } cases[] = {
      {0x41, "41", 'A'},    {0x0A, "0A", '#'},    {0x00, "00", '#'}, {0x1F, "1F", '#'},
      {0x20, "20", ' '},    {0x7E, "7E", '~'},    {0x7F, "7F", '#'}, {0x80, "80", '\x80'},
      {0x81, "81", '#'},    {0x8D, "8D", '#'},    {0x8F, "8F", '#'}, {0x90, "90", '#'},
      {0x9D, "9D", '#'},    {0x9F, "9F", '\x9F'}, {0xA0, "A0", '#'}, {0xAD, "AD", '#'},
      {0xE9, "E9", '\xE9'}, {0xFF, "FF", '\xFF'},
  };
  for (const auto& c : cases) {
    const ListingState listing = Dump(1, [&](int) { return c.m_byte; });
    EXPECT_EQ(listing.m_lines[5], c.m_hex) << c.m_byte;
    EXPECT_EQ(listing.m_lines[8], std::string(1, c.m_char)) << c.m_byte;
  }
}

TEST(Cp1252, DisplayText) {
  const struct {
    std::string m_bytes;
    std::string m_utf8;
  } cases[] = {
      {"A~", "A~"},
      {"\xE9", "\xC3\xA9"},                    // e acute
      {"\x80", "\xE2\x82\xAC"},                // euro sign
      {"\x9F", "\xC5\xB8"},                    // Y diaeresis
      {"\x81", "\xEF\xBF\xBD"},                // no character: U+FFFD
      {std::string("\0", 1), "\xE2\x90\x80"},  // control pictures
      {"\n", "\xE2\x90\x8A"},                  // a lone LF stays on its line
      {"\x7F", "\xE2\x90\xA1"},
      {"a\r\nb", "a\nb"},  // CR LF is a line break
  };
  for (const auto& c : cases) EXPECT_EQ(Cp1252ToDisplay(c.m_bytes), c.m_utf8) << c.m_bytes;
  EXPECT_EQ(Cp1252ToUnicode(0x8C), U'\u0152');
  EXPECT_EQ(Cp1252ToUnicode(0x90), U'\u0090');

  ListingState listing;
  listing.m_lines[1] = "10 PRINT \"\r\n\"";  // a string that holds CR LF stays one line
  listing.m_lines[2] = "20 END";
  listing.m_lineCount = 2;
  EXPECT_EQ(ListingDisplayText(listing), "10 PRINT \"\xE2\x90\x8D\xE2\x90\x8A\"\n20 END\n");
}

}  // namespace
}  // namespace tavlin
