// The tokeniser's rules, one row a rule with the bytes a TI stores for it;
// its errors with their messages; and the forms of text it reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basic/ListedLine.h"
#include "basic/Tokenizer.h"

namespace tavlin {
namespace {

// Bytes written as hex pairs and 'quoted text': "9C C7 02 'HI' 00".
std::vector<uint8_t> Bytes(std::string_view written) {
  std::vector<uint8_t> bytes;
  for (size_t k = 0; k < written.size(); ++k) {
    if (written[k] == ' ') continue;
    if (written[k] == '\'') {
      const size_t end = written.find('\'', k + 1);
      bytes.insert(bytes.end(), written.begin() + static_cast<std::ptrdiff_t>(k + 1),
                   written.begin() + static_cast<std::ptrdiff_t>(end));
      k = end;
      continue;
    }
    bytes.push_back(
        static_cast<uint8_t>(std::stoi(std::string(written.substr(k, 2)), nullptr, 16)));
    ++k;
  }
  return bytes;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char pair[4];
  for (const uint8_t byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02X ", byte);
    text += pair;
  }
  return text;
}

struct Rule {
  const char* m_rule;
  const char* m_text;    // one program line
  const char* m_stored;  // the line's bytes after its length byte
  TokenizeOptions m_options = {};
};

constexpr TokenizeOptions kTyped = {TextStyle::kTyped, true};
constexpr TokenizeOptions kListed = {TextStyle::kListing, true};
constexpr TokenizeOptions kTiBasic = {TextStyle::kTyped, false};

const Rule kRules[] = {
    {"a keyword is one token", "100 PRINT", "9C 00"},
    {"keywords in any case", "100 print:end", "9C B5 8B 00"},
    {"names upper-cased", "100 CdEf=3", "'CDEF' BE C8 01 '3' 00"},
    {"GO TO is GO and TO", "100 GO TO 200", "85 B1 C9 00 C8 00"},
    {"GO SUB is GO and SUB", "100 GO SUB 200", "85 A1 C9 00 C8 00"},
    {"GOTO a line number", "100 GOTO 100", "86 C9 00 64 00"},
    {"a number as typed", "100 A=1.0", "'A' BE C8 03 '1.0' 00"},
    {"a number with a bare exponent", "100 P=1.E-1", "'P' BE C8 05 '1.E-1' 00"},
    {"a number starting with its point", "100 E=.1", "'E' BE C8 02 '.1' 00"},
    {"a number of several points is one", "100 Q=.1.5", "'Q' BE C8 04 '.1.5' 00"},
    {"a lower-case e is a name", "100 D=1e1", "'D' BE C8 01 '1' 'E1' 00"},
    {"minus is its own token", "100 B=-1", "'B' BE C2 C8 01 '1' 00"},
    {"a quoted string without its quotes", "100 PRINT \"Hello\"", "9C C7 05 'Hello' 00"},
    {"two quotes in a string are one", "100 PRINT \"A\"\"B\"", "9C C7 03 'A\"B' 00"},
    {"the CALL name unquoted, upper case", "100 CALL clear", "9D C8 05 'CLEAR' 00"},
    {"the SUB name unquoted", "100 SUB FOO(A)", "A1 C8 03 'FOO' B7 'A' B6 00"},
    {"THEN and ELSE line numbers", "100 IF A THEN 100 ELSE 200",
     "84 'A' B0 C9 00 64 81 C9 00 C8 00"},
    {"THEN followed by a statement", "100 IF A THEN A=100", "84 'A' B0 'A' BE C8 03 '100' 00"},
    {"ON ... GOSUB list", "100 ON X GOSUB 100,200,300",
     "9B 'X' 87 C9 00 64 B3 C9 00 C8 B3 C9 01 2C 00"},
    {"ON ... GO TO list", "100 ON X GO TO 100,200", "9B 'X' 85 B1 C9 00 64 B3 C9 00 C8 00"},
    {"BREAK list", "100 BREAK 100,110", "8E C9 00 64 B3 C9 00 6E 00"},
    {"UNBREAK list", "100 UNBREAK 100", "8F C9 00 64 00"},
    {"RESTORE n, not RESTORE #n", "100 RESTORE 100::RESTORE #100",
     "94 C9 00 64 82 94 FD C8 03 '100' 00"},
    {"RETURN n", "100 RETURN 200", "88 C9 00 C8 00"},
    {"ON ERROR n", "100 ON ERROR 300", "9B A5 C9 01 2C 00"},
    {"RUN n, not RUN string or RUN name", "100 RUN 100::RUN \"DSK1.X\"::RUN A",
     "A9 C9 00 64 82 A9 C7 06 'DSK1.X' 82 A9 'A' 00"},
    {"USING n", "100 PRINT USING 100:A", "9C ED C9 00 64 B5 'A' 00"},
    {"PRINT 100 is a number", "100 PRINT 100", "9C C8 03 '100' 00"},
    {"REM keeps the rest, trailing blanks too", "100 REM Hello  ", "9A ' Hello  ' 00"},
    {"REM with no text", "100 REM", "9A 00"},
    {"REM@ is a name", "100 REM@=1", "'REM@' BE C8 01 '1' 00"},
    {"REMARK is a name", "100 REMARK", "'REMARK' 00"},
    {"! keeps the rest", "100 A=1 !two :: 3  ", "'A' BE C8 01 '1' 83 'two :: 3  ' 00"},
    {":: between statements", "100 A=1::B=2", "'A' BE C8 01 '1' 82 'B' BE C8 01 '2' 00"},
    {"DATA items", "100 DATA a b,\"X,Y\", 12 ,PRINT",
     "93 C8 03 'a b' B3 C7 03 'X,Y' B3 C8 02 '12' B3 C8 05 'PRINT' 00"},
    {"DATA empty items are only commas", "100 DATA ,A,,\"\",", "93 B3 C8 01 'A' B3 B3 C7 00 B3 00"},
    {"DATA takes the rest of the line", "100 DATA 1 :: PRINT", "93 C8 0A '1 :: PRINT' 00"},
    {"IMAGE unquoted", "100 IMAGE ###.## TOTAL", "A3 C8 0C '###.## TOTAL' 00"},
    {"IMAGE quoted", "100 IMAGE \" ## \"", "A3 C7 04 ' ## ' 00"},
    {"two-character operators are two tokens", "100 IF A>=1 THEN 10",
     "84 'A' C0 BE C8 01 '1' B0 C9 00 0A 00"},
    {"a file number", "100 PRINT #1,REC 5:A", "9C FD C8 01 '1' B3 DE C8 01 '5' B5 'A' 00"},
    {"other characters stand for themselves", "100 A[1]=?", "'A[' C8 01 '1' ']' BE '?' 00"},

    // TI BASIC: "::" is two colons, and Extended BASIC's keywords are names.
    {"TI BASIC :: is two colons", "100 PRINT A::B", "9C 'A' B5 B5 'B' 00", kTiBasic},
    {"TI BASIC MAX is a name", "100 MAX=1", "'MAX' BE C8 01 '1' 00", kTiBasic},

    // As this program's listing writes lines.
    {"listing: the blank after REM is the listing's", "100 REM  X ", "9A ' X ' 00", kListed},
    {"listing: the blank after ! is the listing's", "100 A=1! two", "'A' BE C8 01 '1' 83 'two' 00",
     kListed},
    {"listing: quotes in a string are not doubled", "100 PRINT \"A\"B\":X",
     "9C C7 03 'A\"B' B5 'X' 00", kListed},
    {"listing: :: with its blanks, two colons without", "100 PRINT ::A :: B",
     "9C B5 B5 'A' 82 'B' 00", kListed},
    {"listing: IMAGE glued to its text", "100 IMAGEABC ###", "A3 C8 07 'ABC ###' 00", kListed},
    {"listing: LINPUT glued to its name", "100 LINPUTA$", "AA 'A$' 00", kListed},
    {"listing: REC glued to its number", "100 INPUT #2,REC100:B$",
     "92 FD C8 01 '2' B3 DE C8 03 '100' B5 'B$' 00", kListed},
    {"listing: keywords glued to keywords", "100 DISPLAY AT(1,2)BEEPERASE ALLSIZE(3):A",
     "A2 F0 B7 C8 01 '1' B3 C8 01 '2' B6 EE EF EC EB B7 C8 01 '3' B6 B5 'A' 00", kListed},
    {"listing: ON X GO TO glued", "100 ON AGO  TO 100,200", "9B 'A' 85 B1 C9 00 64 B3 C9 00 C8 00",
     kListed},
    {"listing: a byte without a keyword", "100 A !(128)! B", "'A' 80 'B' 00", kListed},
    {"listing: names keep their case", "100 a=1", "'a' BE C8 01 '1' 00", kListed},
};

TEST(TokenizerRules, EachRuleGivesTheStoredBytes) {
  for (const Rule& rule : kRules) {
    const TokenizedProgram program = TokenizeProgram(rule.m_text, rule.m_options);
    ASSERT_TRUE(program.Ok()) << rule.m_rule << ": "
                              << (program.m_errors.empty() ? "" : program.m_errors[0].m_message);
    ASSERT_EQ(program.m_lines.size(), 1u) << rule.m_rule;
    EXPECT_EQ(program.m_lines[0].m_number, 100) << rule.m_rule;
    EXPECT_EQ(Hex(program.m_lines[0].m_tokens), Hex(Bytes(rule.m_stored))) << rule.m_rule;
  }
}

// Every line of the listing rows reads back as the listing writes it.
TEST(TokenizerRules, ListingRowsAreWhatTheListingWrites) {
  for (const Rule& rule : kRules) {
    if (rule.m_options.m_style != TextStyle::kListing) continue;
    bool onPending = false;
    const std::string text = rule.m_text;
    EXPECT_EQ("100 " + ListedLineText(Bytes(rule.m_stored), onPending), text) << rule.m_rule;
  }
}

struct ErrorCase {
  const char* m_what;
  std::string m_text;
  const char* m_message;  // NoteText of the first error, for the file P.TXT
};

const ErrorCase kErrors[] = {
    {"no line number", "PRINT 1\n", "P.TXT:1:1: the line does not start with a line number"},
    {"line number 0", "10 PRINT\n0 PRINT\n", "P.TXT:2:1: the line number 0 is outside 1 to 32767"},
    {"line number too high", "  32768 PRINT\n",
     "P.TXT:1:3: the line number 32768 is outside 1 to 32767"},
    {"unterminated string", "10 PRINT \"ABC\n",
     "P.TXT:1:10: line 10: the string has no closing quote"},
    {"reference 0", "10 GOTO 0\n", "P.TXT:1:9: line 10: the line number 0 is outside 1 to 32767"},
    {"reference too high", "10 ON A GOSUB 10,40000\n",
     "P.TXT:1:18: line 10: the line number 40000 is outside 1 to 32767"},
    {"line too long", "10 A=" + std::string(130, '+') + "1+" + std::string(123, '+') + "\n",
     "P.TXT:1: line 10: the line holds 259 token bytes; a line holds 254 at most"},
    {"string too long", "10 A$=\"" + std::string(256, 'X') + "\"\n",
     "P.TXT:1:7: line 10: the string holds 256 characters; a string holds 255 at most"},
    {"control character", "10 A=1\x01\n",
     "P.TXT:1:7: line 10: the character 0x01 cannot stand outside a string or a comment"},
    {"byte above 126 outside a string", "10 A=\xE9\n",
     "P.TXT:1:6: line 10: the character 0xE9 cannot stand outside a string or a comment"},
    {"broken UTF-8",
     "\xEF\xBB\xBF"
     "10 A$=\"\xC3\"\n",
     "P.TXT:1:8: the text begins with a UTF-8 byte order mark, but this is not UTF-8"},
    {"no TI character",
     "\xEF\xBB\xBF"
     "10 A$=\"\xE2\x82\xAC\"\n",
     "P.TXT:1:8: the character U+20AC has no TI character code (the TI's characters are 0 "
     "to 255)"},
    {"nothing", "\n\n", "P.TXT:2: the text holds no program line"},
    {"a 0 byte", std::string("10 REM A\n20 PRINT \"\0\"\n", 20),
     "P.TXT:2:11: the text holds a 0 byte, which no program line can"},
    {"a line no program line can be", "10 REM " + std::string(5000, 'X') + "\n",
     "P.TXT:1: the line has 5007 characters; no program line has more than 4000"},
};

TEST(TokenizerErrors, SayWhereAndWhatAndGiveNoProgram) {
  for (const ErrorCase& error : kErrors) {
    const TokenizedProgram program = TokenizeProgram(error.m_text);
    EXPECT_FALSE(program.Ok()) << error.m_what;
    EXPECT_TRUE(program.m_lines.empty()) << error.m_what;
    ASSERT_FALSE(program.m_errors.empty()) << error.m_what;
    EXPECT_EQ(NoteText("P.TXT", program.m_errors[0]), error.m_message) << error.m_what;
  }
}

TEST(TokenizerErrors, EveryBadLineIsNamed) {
  const TokenizedProgram program = TokenizeProgram("10 PRINT \"A\n20 END\nX=1\n30 GOTO 0\n");
  ASSERT_EQ(program.m_errors.size(), 3u);
  EXPECT_EQ(program.m_errors[0].m_lineNumber, 10);
  EXPECT_EQ(program.m_errors[1].m_textLine, 3);
  EXPECT_EQ(program.m_errors[2].m_lineNumber, 30);
}

TEST(TokenizerWarnings, ALineGivenTwiceKeepsTheLaterOne) {
  const TokenizedProgram program = TokenizeProgram("10 PRINT 1\n20 END\n10 PRINT 2\n");
  ASSERT_TRUE(program.Ok());
  ASSERT_EQ(program.m_lines.size(), 2u);
  EXPECT_EQ(Hex(program.m_lines[0].m_tokens), Hex(Bytes("9C C8 01 '2' 00")));
  ASSERT_EQ(program.m_warnings.size(), 1u);
  EXPECT_EQ(NoteText("P.TXT", program.m_warnings[0]),
            "P.TXT:3: line 10: the line was given before, in text line 1; this one is kept");
}

// The same program, written the ways a text may come.
TEST(TokenizerInput, LineEndsOrderBlanksAndMarkDoNotMatter) {
  const std::vector<ProgramLine> plain = TokenizeProgram("10 PRINT \"A\";B\n20 GOTO 10\n").m_lines;
  ASSERT_EQ(plain.size(), 2u);
  for (const std::string& text : {std::string("10 PRINT \"A\";B\r\n20 GOTO 10\r\n"),
                                  std::string("20 GOTO 10\r10 PRINT \"A\";B"),
                                  std::string("  10   print  \"A\" ; b\n\n20 goto   10\n"),
                                  std::string("\xEF\xBB\xBF"
                                              "10 PRINT \"A\";B\n20 GOTO 10\n")}) {
    const TokenizedProgram program = TokenizeProgram(text);
    ASSERT_TRUE(program.Ok()) << text;
    ASSERT_EQ(program.m_lines.size(), 2u) << text;
    for (size_t k = 0; k < plain.size(); ++k) {
      EXPECT_EQ(program.m_lines[k].m_number, plain[k].m_number) << text;
      EXPECT_EQ(program.m_lines[k].m_tokens, plain[k].m_tokens) << text;
    }
  }
}

TEST(TokenizerInput, ByteOrderMarkMakesTheTextUtf8) {
  // U+00E9 is one byte to the TI; without the mark the two UTF-8 bytes stay two.
  const TokenizedProgram marked = TokenizeProgram(
      "\xEF\xBB\xBF"
      "10 A$=\"\xC3\xA9\"\n");
  ASSERT_TRUE(marked.Ok());
  EXPECT_EQ(Hex(marked.m_lines[0].m_tokens), Hex(Bytes("'A$' BE C7 01 E9 00")));
  const TokenizedProgram unmarked = TokenizeProgram("10 A$=\"\xC3\xA9\"\n");
  ASSERT_TRUE(unmarked.Ok());
  EXPECT_EQ(Hex(unmarked.m_lines[0].m_tokens), Hex(Bytes("'A$' BE C7 02 C3 A9 00")));
}

TEST(TokenizerInput, TiListRecordsOfEightyCharactersGoOn) {
  // Record 1 is 80 characters; record 2 goes on with "200" (no line: no blank
  // after its number), and record 3 begins line 20.
  const std::string first = "10 PRINT \"" + std::string(64, 'A') + "\";100,";
  ASSERT_EQ(first.size(), 80u);
  const TokenizedProgram program = TokenizeProgram(first + "\n200\n20 END\n");
  ASSERT_TRUE(program.Ok());
  ASSERT_EQ(program.m_lines.size(), 2u);
  const std::vector<uint8_t>& tokens = program.m_lines[0].m_tokens;
  EXPECT_EQ(Hex(std::vector<uint8_t>(tokens.end() - 12, tokens.end())),
            Hex(Bytes("C8 03 '100' B3 C8 03 '200' 00")));
  EXPECT_EQ(program.m_lines[1].m_number, 20);
  // An 80-character line followed by a later line is whole.
  const TokenizedProgram whole = TokenizeProgram(first + "\n20 END\n");
  ASSERT_TRUE(whole.Ok());
  EXPECT_EQ(whole.m_lines.size(), 2u);
}

TEST(TokenizerInput, TheListingsBlockNumbersAreSkipped) {
  const TokenizedProgram program = TokenizeProgram("<3> 10 <004> REM  A\r\n<3> 20 <004> END \r\n");
  ASSERT_TRUE(program.Ok());
  ASSERT_EQ(program.m_lines.size(), 2u);
  EXPECT_EQ(Hex(program.m_lines[0].m_tokens), Hex(Bytes("9A ' A' 00")));
}

// Which kind of text, and which BASIC, the tokeniser takes a text for.
TEST(TokenizerInput, TellsListingsFromTypedTextAndTiBasicFromExtendedBasic) {
  struct Kind {
    const char* m_text;
    TextStyle m_style;
    bool m_extended;
  };
  const Kind kinds[] = {
      // Typed: REM followed by one blank and a name's letter, a typed "GO TO".
      {"10 REM HELLO\n20 GO TO 10\n", TextStyle::kTyped, false},
      // The listing: "REM  " and "GO  TO" as it writes them.
      {"10 REM  HELLO\r\n20 GO  TO 10\r\n", TextStyle::kListing, false},
      // Extended BASIC by its statement separator and its comment.
      {"10 A=1 :: B=2\n", TextStyle::kTyped, true},
      {"10 ! NOTE\n", TextStyle::kTyped, true},
      // TI BASIC: "::" only in a PRINT list.
      {"10 PRINT \"A\"::\n", TextStyle::kTyped, false},
  };
  for (const Kind& kind : kinds) {
    const TokenizedProgram program = TokenizeProgram(kind.m_text);
    ASSERT_TRUE(program.Ok()) << kind.m_text;
    EXPECT_EQ(program.m_style, kind.m_style) << kind.m_text;
    EXPECT_EQ(program.m_extended, kind.m_extended) << kind.m_text;
  }
}

}  // namespace
}  // namespace tavlin
