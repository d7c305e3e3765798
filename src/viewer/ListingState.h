#pragma once
// The listing's lines and result text, and its two options.

#include <array>
#include <string>
#include <string_view>

#include "basic/TokenTable.h"

namespace tavlin {

inline constexpr int kListingLines = 1000;  // lines 1..1000

// What the last listing showed.
enum class ListingKind {
  kNothing,  // no FIAD was listed
  kProgram,  // a TI-BASIC program
  kDump,     // not a program: the hex and character dump
};

struct ListingState {
  bool m_showRecords = false;   // "Show Records.": 64-byte block numbers in every line
  bool m_textOnlyMode = false;  // build the text without opening a window (Save All)
  bool m_onPending = false;     // an "ON " was rendered and no GOTO/GOSUB/number yet
  std::array<std::string, kListingLines + 1> m_lines;  // index 0 unused
  int m_lineCount = 0;
  int m_byteCount = 0;   // ListingByteCount
  std::string m_text;    // ListingText
  std::string m_header;  // the five lines of the Listing window's header box
  // What else the listing tells of the program: its form when it is not a
  // PROGRAM file, or that it is protected; empty otherwise. The header box
  // begins with it.
  std::string m_note;
  ListingKind m_kind = ListingKind::kNothing;
  std::array<std::string_view, kTokenCount> m_tokenTexts{};  // empty where no keyword
};

}  // namespace tavlin
