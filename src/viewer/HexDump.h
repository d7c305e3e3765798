#pragma once
// The two-part dump of a FIAD: its bytes in hexadecimal, 64 to a line, then the
// same bytes as characters, 64 to a line. It shows any file, program or not.

#include <cstdint>
#include <span>
#include <string_view>

#include "viewer/ListingState.h"

namespace tavlin {

inline constexpr std::string_view kDumpRule = "----------------------------------";
inline constexpr std::string_view kDumpCharsTitle = "ASC: (Unprintable Chars show as #)";
inline constexpr int kDumpBytesPerLine = 64;
// The most bytes a dump shows in full: its eight lines of titles and rules and
// two lines a 64 bytes fill the listing's lines.
inline constexpr int kDumpMaxBytes = (kListingLines - 8) / 2 * kDumpBytesPerLine;

// The byte as it shows in the character part: "#" for control bytes and for
// the codes that have no visible Windows-1252 character, else the byte itself.
char DumpCharacter(uint8_t byte);

// Replaces listing.m_lines with the dump of work-buffer positions
// 1..listing.m_byteCount under the title that listing.m_text holds on entry,
// and sets listing.m_lineCount.
void ShowHexDump(ListingState& listing, std::span<const int16_t> workBuffer);

}  // namespace tavlin
