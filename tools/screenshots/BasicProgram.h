#pragma once
// TI BASIC programs for the screenshot tour: source lines tokenised as the
// computer stores them, laid out as the program image it saves to tape, and
// put into a FIAD slot as a conversion leaves it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fiad/FiadList.h"

namespace tavlin::shots {

// One line of source: its number and its text ("PRINT \"HI\";A$").
struct SourceLine {
  int m_number;
  std::string_view m_text;
};

// The line's bytes as stored after its length byte, the end mark included:
// keywords, operators and separators as their tokens, numbers and the name
// after CALL as unquoted strings, quoted strings with their length, the line
// numbers after GOTO, GOSUB, THEN and ELSE as line number tokens, and the
// text after REM as it is.
std::vector<uint8_t> TokeniseLine(std::string_view text);

// The program image: four words (a check word, A1 the end of the line number
// table, A2 its start, A3 the top of memory), the table (highest line number
// first) and the lines, the last byte at `top`.
std::vector<uint8_t> ProgramImage(const std::vector<SourceLine>& lines, int top = 0x37D7);

// A slot holding `image` as a converted tape file: a plain header named
// `name`, whole 64-byte records, the rest of the last record zero.
FiadSlot ProgramSlot(std::string_view name, const std::vector<uint8_t>& image);

}  // namespace tavlin::shots
