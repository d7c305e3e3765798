#pragma once
// TI BASIC and Extended BASIC program text into the lines a TI stores: each
// keyword one token byte, numbers and unquoted strings as counted text,
// quoted strings without their quotes, line numbers after GOTO, GOSUB, THEN,
// ELSE and the like as line number tokens, REM and ! comments as they stand.
//
// The text may be typed (blanks anywhere between tokens, lower case, doubled
// quotes inside strings), listed by TI LIST into a DISPLAY/VARIABLE 80 file
// (a line longer than 80 characters goes on in the next record), or written
// by this program's own listing, which glues some keywords to what follows
// and neither doubles quotes nor marks the blank it puts after REM and !; the
// tokeniser tells the kinds apart by how the lines read. Lines end with CR LF,
// LF or CR; a UTF-8 byte order mark makes the text UTF-8, else every byte is
// one character. A text that uses no Extended BASIC statement, operator or
// separator is read as TI BASIC, in which the Extended BASIC keywords are
// names and "::" is two colons.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basic/ProgramImage.h"

namespace tavlin {

// An error or a warning, at its place in the text.
struct TokenizeNote {
  int m_textLine = 0;    // 1-based line of the text
  int m_column = 0;      // 1-based column (bytes); 0 when it is the whole line
  int m_lineNumber = 0;  // the program line's number; 0 when there is none
  std::string m_message;
};

// "FILE:12:7: line 120: message", as compilers say it.
std::string NoteText(std::string_view fileName, const TokenizeNote& note);

inline constexpr int kNotesShown = 20;  // a message names at most this many notes

// Notes one a line, "FILE:12:7: line 120: ...", at most kNotesShown of them
// and then how many more there are; each line ends with `lineEnd`.
std::string NotesText(std::string_view fileName, const std::vector<TokenizeNote>& notes,
                      std::string_view lineEnd);

// The longest file read as program text: far above any program.
inline constexpr int64_t kMaxProgramTextBytes = int64_t{2} << 20;

enum class TextStyle {
  kTyped,    // as typed, or as TI LIST writes it
  kListing,  // as this program's listing writes it
};

struct TokenizeOptions {
  std::optional<TextStyle> m_style;  // none: told from the text
  std::optional<bool> m_extended;    // none: told from the text
};

struct TokenizedProgram {
  std::vector<ProgramLine> m_lines;  // ascending, each number once
  std::vector<TokenizeNote> m_errors;
  std::vector<TokenizeNote> m_warnings;
  TextStyle m_style = TextStyle::kTyped;
  bool m_extended = true;  // read as Extended BASIC, else as TI BASIC

  bool Ok() const { return m_errors.empty(); }
};

// "24 lines of TI BASIC", "1 line of Extended BASIC".
std::string ProgramSummary(const TokenizedProgram& program);

// Tokenises the whole text. A line that cannot be tokenised is an error (the
// program then has no lines); a line number given twice is a warning, and the
// later line is kept, as the TI keeps it.
TokenizedProgram TokenizeProgram(std::string_view text, const TokenizeOptions& options = {});

}  // namespace tavlin
