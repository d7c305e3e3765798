#pragma once
// The keyword texts of TI BASIC and TI Extended BASIC, kept as data: pairs of
// (token number as decimal text, keyword text), ended by the pair ("-1", "-1").
// A program line stores every keyword as one byte, 128 and above, and every
// name and number as plain characters. The listing writes tokens with these
// texts and the tokeniser reads them back by the same table.

#include <array>
#include <string_view>

namespace tavlin {

struct TokenPair {
  std::string_view m_number;  // decimal text; "-1" ends the table
  std::string_view m_text;    // the keyword as listed; spaces are part of it
};

// Tokens 2, 5 and 7 appear twice, first with their short forms; loading keeps
// the later text.
inline constexpr std::array<TokenPair, 126> kTokenTable = {{
    // Commands typed at the prompt (also stored in programs by some loaders).
    {"0", "RUN "},
    {"1", "NEW "},
    {"2", "CON"},
    {"3", "LIST "},
    {"4", "BYE"},
    {"5", "NUM"},
    {"6", "OLD "},
    {"7", "RES"},
    {"8", "SAVE "},
    {"9", "EDIT "},
    {"2", "CONTINUE "},
    {"5", "NUMBER "},
    {"7", "RESEQUENCE "},
    // Statements.
    {"129", " ELSE "},
    {"130", " :: "},
    {"131", "! "},
    {"132", "IF "},
    {"133", "GO "},
    {"134", "GOTO "},
    {"135", "GOSUB "},
    {"136", "RETURN "},
    {"137", "DEF "},
    {"138", "DIM "},
    {"139", "END "},
    {"140", "FOR "},
    {"141", "LET "},
    {"142", "BREAK "},
    {"143", "UNBREAK "},
    {"144", "TRACE "},
    {"145", "UNTRACE "},
    {"146", "INPUT "},
    {"147", "DATA "},
    {"148", "RESTORE "},
    {"149", "RANDOMIZE "},
    {"150", "NEXT "},
    {"151", "READ "},
    {"152", "STOP "},
    {"153", "DELETE "},
    {"154", "REM "},
    {"155", "ON "},
    {"156", "PRINT "},
    {"157", "CALL "},
    {"158", "OPTION "},
    {"159", "OPEN "},
    {"160", "CLOSE "},
    {"161", "SUB "},
    {"162", "DISPLAY "},
    {"163", "IMAGE"},
    {"164", "ACCEPT "},
    {"165", "ERROR "},
    {"166", "WARNING"},
    {"167", "SUBEXIT"},
    {"168", "SUBEND"},
    {"169", "RUN "},
    {"170", "LINPUT"},
    // Separators and operators.
    {"176", " THEN "},
    {"177", " TO "},
    {"178", " STEP "},
    {"179", ","},
    {"180", ";"},
    {"181", ":"},
    {"182", ")"},
    {"183", "("},
    {"184", "&"},
    {"186", " OR "},
    {"187", " AND "},
    {"188", " XOR "},
    {"189", " NOT "},
    {"190", "="},
    {"191", "<"},
    {"192", ">"},
    {"193", "+"},
    {"194", "-"},
    {"195", "*"},
    {"196", "/"},
    {"197", "^"},
    // Strings and line numbers are rendered by their own rules, never by text.
    {"199", "quoted string"},
    {"200", "unquoted string"},
    {"201", "line number"},
    // Functions.
    {"202", "EOF "},
    {"203", "ABS"},
    {"204", "ATN"},
    {"205", "COS"},
    {"206", "EXP"},
    {"207", "INT"},
    {"208", "LOG"},
    {"209", "SGN"},
    {"210", "SIN"},
    {"211", "SQR"},
    {"212", "TAN"},
    {"213", "LEN"},
    {"214", "CHR$"},
    {"215", "RND"},
    {"216", "SEG$"},
    {"217", "POS"},
    {"218", "VAL"},
    {"219", "STR$"},
    {"220", "ASC"},
    {"221", "PI"},
    {"222", "REC"},
    {"223", "MAX"},
    {"224", "MIN"},
    {"225", "RPT$"},
    // File and input options.
    {"232", "NUMERIC"},
    {"233", "DIGIT"},
    {"234", "UALPHA"},
    {"235", "SIZE"},
    {"236", "ALL"},
    {"237", "USING "},
    {"238", "BEEP"},
    {"239", "ERASE "},
    {"240", "AT"},
    {"241", "BASE "},
    {"243", "VARIABLE "},
    {"244", "RELATIVE "},
    {"245", "INTERNAL "},
    {"246", "SEQUENTIAL "},
    {"247", "OUTPUT "},
    {"248", "UPDATE "},
    {"249", "APPEND "},
    {"250", "FIXED "},
    {"251", "PERMANENT "},
    {"252", "TAB"},
    {"253", "#"},
    {"254", " VALIDATE"},
    {"-1", "-1"},
}};

inline constexpr int kTokenCount = 257;  // token numbers 0..256

// The number of the token listed as `text` (blanks included), from the last
// pair that lists it, as loading keeps it; -1 when no pair does.
consteval int TokenNumberOf(std::string_view text) {
  int found = -1;
  for (const TokenPair& pair : kTokenTable) {
    if (pair.m_number == "-1") break;
    if (pair.m_text != text) continue;
    int number = 0;
    for (const char digit : pair.m_number) number = number * 10 + (digit - '0');
    found = number;
  }
  return found;
}

// The tokens whose rules the listing and the tokeniser know by name.
namespace token {
inline constexpr int kElse = TokenNumberOf(" ELSE ");
inline constexpr int kSeparator = TokenNumberOf(" :: ");  // between statements
inline constexpr int kTailComment = TokenNumberOf("! ");  // the rest of the line is a comment
inline constexpr int kGo = TokenNumberOf("GO ");
inline constexpr int kGoto = TokenNumberOf("GOTO ");
inline constexpr int kGosub = TokenNumberOf("GOSUB ");
inline constexpr int kReturn = TokenNumberOf("RETURN ");
inline constexpr int kBreak = TokenNumberOf("BREAK ");
inline constexpr int kUnbreak = TokenNumberOf("UNBREAK ");
inline constexpr int kData = TokenNumberOf("DATA ");
inline constexpr int kRestore = TokenNumberOf("RESTORE ");
inline constexpr int kRem = TokenNumberOf("REM ");
inline constexpr int kOn = TokenNumberOf("ON ");
inline constexpr int kCall = TokenNumberOf("CALL ");
inline constexpr int kSub = TokenNumberOf("SUB ");
inline constexpr int kImage = TokenNumberOf("IMAGE");
inline constexpr int kError = TokenNumberOf("ERROR ");
inline constexpr int kRun = TokenNumberOf("RUN ");
inline constexpr int kLinput = TokenNumberOf("LINPUT");
inline constexpr int kThen = TokenNumberOf(" THEN ");
inline constexpr int kTo = TokenNumberOf(" TO ");
inline constexpr int kComma = TokenNumberOf(",");
inline constexpr int kColon = TokenNumberOf(":");
inline constexpr int kOpenParenthesis = TokenNumberOf("(");
inline constexpr int kEquals = TokenNumberOf("=");
inline constexpr int kQuotedString = TokenNumberOf("quoted string");      // a count, then the bytes
inline constexpr int kUnquotedString = TokenNumberOf("unquoted string");  // a count, then the bytes
inline constexpr int kLineNumber = TokenNumberOf("line number");          // two bytes, high first
inline constexpr int kRec = TokenNumberOf("REC");
inline constexpr int kUsing = TokenNumberOf("USING ");
inline constexpr int kHash = TokenNumberOf("#");
}  // namespace token

// The tokens only Extended BASIC knows. In a TI BASIC program their words are
// names, "::" is two colons and "!" a plain character.
inline constexpr std::array<int, 28> kExtendedOnlyTokens = {token::kSeparator,
                                                            token::kTailComment,
                                                            token::kImage,
                                                            TokenNumberOf("ACCEPT "),
                                                            token::kError,
                                                            TokenNumberOf("WARNING"),
                                                            TokenNumberOf("SUBEXIT"),
                                                            TokenNumberOf("SUBEND"),
                                                            token::kRun,
                                                            token::kLinput,
                                                            TokenNumberOf(" OR "),
                                                            TokenNumberOf(" AND "),
                                                            TokenNumberOf(" XOR "),
                                                            TokenNumberOf(" NOT "),
                                                            TokenNumberOf("PI"),
                                                            TokenNumberOf("MAX"),
                                                            TokenNumberOf("MIN"),
                                                            TokenNumberOf("RPT$"),
                                                            TokenNumberOf("NUMERIC"),
                                                            TokenNumberOf("DIGIT"),
                                                            TokenNumberOf("UALPHA"),
                                                            TokenNumberOf("SIZE"),
                                                            TokenNumberOf("ALL"),
                                                            token::kUsing,
                                                            TokenNumberOf("BEEP"),
                                                            TokenNumberOf("ERASE "),
                                                            TokenNumberOf("AT"),
                                                            TokenNumberOf(" VALIDATE")};

}  // namespace tavlin
