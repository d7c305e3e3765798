// Windows-1252 to Unicode and UTF-8, for showing listing and dump bytes.

#include "viewer/Cp1252.h"

#include <array>

namespace tavlin {

namespace {

// 0x80..0x9F; the other bytes are their own code points. 0 marks a code
// without a character.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};

constexpr char32_t kControlPictures = 0x2400;  // U+2400..U+241F stand for bytes 0..31
constexpr char32_t kDeletePicture = 0x2421;
constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

char32_t DisplayCodePoint(uint8_t byte) {
  if (byte < 32) return kControlPictures + byte;
  if (byte == 127) return kDeletePicture;
  const char32_t c = Cp1252ToUnicode(byte);
  if (c >= 0x80 && c < 0xA0) return kReplacement;  // no character for this code
  return c;
}

}  // namespace

char32_t Cp1252ToUnicode(uint8_t byte) {
  if (byte >= 0x80 && byte < 0xA0) {
    const char16_t c = kHighControls[byte - 0x80];
    return c != 0 ? c : byte;
  }
  return byte;
}

std::string Cp1252ToDisplay(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t k = 0; k < bytes.size(); ++k) {
    if (bytes[k] == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n') {
      out.push_back('\n');
      ++k;
      continue;
    }
    AppendUtf8(out, DisplayCodePoint(static_cast<uint8_t>(bytes[k])));
  }
  return out;
}

std::string ListingDisplayText(const ListingState& listing) {
  std::string out;
  for (int n = 1; n <= listing.m_lineCount && n <= kListingLines; ++n) {
    for (const char c : listing.m_lines[static_cast<size_t>(n)]) {
      AppendUtf8(out, DisplayCodePoint(static_cast<uint8_t>(c)));
    }
    out.push_back('\n');
  }
  return out;
}

}  // namespace tavlin
