// The hex and character dump of the work buffer.

#include "viewer/HexDump.h"

#include <algorithm>
#include <array>
#include <string>

namespace tavlin {

namespace {

// Bytes that show as "#": besides the control bytes, those whose Windows-1252
// character is missing or invisible.
constexpr std::array<uint8_t, 8> kHiddenBytes = {127, 129, 141, 143, 144, 157, 160, 173};

constexpr char kHexDigits[] = "0123456789ABCDEF";

class DumpWriter {
 public:
  explicit DumpWriter(ListingState& listing) : m_listing(listing) {}

  // Moves to the next line and makes it `text`.
  void NewLine(std::string_view text = {}) {
    if (m_line >= kListingLines) return;  // a slot's bytes fill about 540 lines
    ++m_line;
    m_listing.m_lines[static_cast<size_t>(m_line)] = text;
  }
  std::string& Current() { return m_listing.m_lines[static_cast<size_t>(m_line)]; }
  int Line() const { return m_line; }

 private:
  ListingState& m_listing;
  int m_line = 0;
};

}  // namespace

char DumpCharacter(uint8_t byte) {
  if (byte < 32 ||
      std::find(kHiddenBytes.begin(), kHiddenBytes.end(), byte) != kHiddenBytes.end()) {
    return '#';
  }
  return static_cast<char>(byte);
}

void ShowHexDump(ListingState& listing, std::span<const int16_t> workBuffer) {
  const std::string title = listing.m_text;
  const int count = std::clamp(listing.m_byteCount, 0, static_cast<int>(workBuffer.size()) - 1);
  for (std::string& line : listing.m_lines) line.clear();

  DumpWriter out(listing);
  out.NewLine(title);
  out.NewLine();
  out.NewLine("Hex: " + std::to_string(listing.m_byteCount) + " Bytes");
  out.NewLine(kDumpRule);
  out.NewLine();
  for (int k = 1; k <= count; ++k) {
    const int byte = workBuffer[static_cast<size_t>(k)] & 0xFF;
    out.Current().push_back(kHexDigits[byte >> 4]);
    out.Current().push_back(kHexDigits[byte & 15]);
    if (k % kDumpBytesPerLine == 0) out.NewLine();
  }
  out.NewLine(kDumpCharsTitle);
  out.NewLine(kDumpRule);
  out.NewLine();
  for (int k = 1; k <= count; ++k) {
    out.Current().push_back(
        DumpCharacter(static_cast<uint8_t>(workBuffer[static_cast<size_t>(k)])));
    if (k % kDumpBytesPerLine == 0) out.NewLine();
  }
  listing.m_lineCount = out.Line();
}

}  // namespace tavlin
