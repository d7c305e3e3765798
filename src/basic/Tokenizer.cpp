// The tokeniser: the text into program lines, each line into its tokens.
#include "basic/Tokenizer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "basic/ListedLine.h"
#include "basic/TokenTable.h"

namespace tavlin {

namespace {

constexpr int kRecordWidth = 80;  // a TI LIST record; a longer line goes on in the next one
// More than 254 token bytes can take: far more than any listing of a line.
constexpr size_t kMaxLineCharacters = 4000;
constexpr size_t kMaxStringBytes = 255;
constexpr int kLastReference = 65535;  // the largest a line number token can hold

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
// A name starts with a letter, '@' or '_', goes on with digits too, and may
// end in '$'.
bool StartsName(char c) {
  return IsLetter(c) || c == '@' || c == '_';
}
bool InName(char c) {
  return StartsName(c) || IsDigit(c);
}
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}
std::string_view TrimEnd(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// --- The keywords, from the token table ------------------------------------

struct KeywordTable {
  std::map<std::string, int, std::less<>> m_words;  // "PRINT" -> its token
  std::array<int, 128> m_symbols{};                 // ',' -> its token; -1 for none
  std::array<bool, 256> m_extendedOnly{};
  std::vector<int> m_leadingBlank;  // tokens the listing writes with a blank before

  int Word(std::string_view word, bool extended) const {
    const auto found = m_words.find(word);
    if (found == m_words.end()) return -1;
    if (!extended && m_extendedOnly[static_cast<size_t>(found->second)]) return -1;
    return found->second;
  }
  int Symbol(char c) const {
    const auto code = static_cast<unsigned char>(c);
    return code < m_symbols.size() ? m_symbols[code] : -1;
  }
};

const KeywordTable& Keywords() {
  static const KeywordTable table = [] {
    KeywordTable keywords;
    keywords.m_symbols.fill(-1);
    for (const int number : kExtendedOnlyTokens) {
      keywords.m_extendedOnly[static_cast<size_t>(number)] = true;
    }
    const TokenTexts& texts = ListedTokenTexts();
    for (int number = 128; number < 256; ++number) {
      if (number == token::kQuotedString || number == token::kUnquotedString ||
          number == token::kLineNumber) {
        continue;
      }
      const std::string_view text = texts[static_cast<size_t>(number)];
      const std::string_view word = TrimBlanks(text);
      if (word.empty()) continue;
      if (text.front() == ' ') keywords.m_leadingBlank.push_back(number);
      if (StartsName(word.front())) {
        keywords.m_words.emplace(std::string(word), number);
      } else if (word.size() == 1) {
        keywords.m_symbols[static_cast<unsigned char>(word.front())] = number;
      }
    }
    return keywords;
  }();
  return table;
}

std::string_view TextOf(int token) {
  return ListedTokenTexts()[static_cast<size_t>(token)];
}
bool EndsWithBlank(int token) {
  const std::string_view text = TextOf(token);
  return !text.empty() && text.back() == ' ';
}
bool StartsWithBlank(int token) {
  const std::string_view text = TextOf(token);
  return !text.empty() && text.front() == ' ';
}

// --- One line ----------------------------------------------------------------

constexpr int kNameMark = 256;    // m_last after a name
constexpr int kNumberMark = 257;  // m_last after a number

// What the next token depends on.
struct ScanState {
  bool m_lineNumbers = false;    // a number now is a line number
  bool m_subprogram = false;     // the next word names a subprogram (after CALL or SUB)
  bool m_statementStart = true;  // at the start of a statement
  bool m_inOn = false;           // after ON, before its GOTO or GOSUB
  bool m_fileNumber = false;     // the statement has named a file with '#'
  // A listing: an ON was written and no GOTO, GOSUB or line number since, so
  // the listing wrote a blank before the next GOTO or GOSUB. It lasts from
  // line to line, as the listing's own flag does.
  bool m_onPending = false;
  int m_last = -1;  // the last token written, or a mark

  // After a name, a number, a string or a plain character: nothing of what
  // came before carries on.
  void After(int last) {
    m_lineNumbers = false;
    m_subprogram = false;
    m_statementStart = false;
    m_last = last;
  }

  auto Key() const {
    return std::tuple(m_lineNumbers, m_subprogram, m_statementStart, m_inOn, m_fileNumber,
                      m_onPending, m_last);
  }
};

struct LineScan {
  std::vector<uint8_t> m_tokens;  // the end mark not included
  bool m_failed = false;
  size_t m_errorAt = 0;
  bool m_wholeLine = false;  // the error is the line's, at no one place
  std::string m_error;
  bool m_listingMark = false;     // read a form only the listing writes
  bool m_typedMark = false;       // read a form the listing never writes
  bool m_onPendingAfter = false;  // ScanState::m_onPending at the line's end
};

enum class Step { kGoOn, kLineDone, kFailed };

class LineScanner {
 public:
  LineScanner(std::string_view text, TextStyle style, bool extended, bool onPending = false)
      : m_text(text),
        m_listing(style == TextStyle::kListing),
        m_extended(extended),
        m_onPending(onPending) {}

  LineScan Run() {
    m_scan = {};
    ScanState start;
    start.m_onPending = m_onPending;
    if (!From(0, start)) m_scan.m_failed = true;
    if (!m_scan.m_failed && m_scan.m_tokens.size() > static_cast<size_t>(kMaxLineTokens)) {
      Fail(0, "the line holds " + std::to_string(m_scan.m_tokens.size()) +
                  " token bytes; a line holds " + std::to_string(kMaxLineTokens) + " at most");
      m_scan.m_wholeLine = true;
      m_scan.m_failed = true;
    }
    return std::move(m_scan);
  }

 private:
  bool Fail(size_t at, std::string message) {
    if (m_scan.m_error.empty()) {
      m_scan.m_errorAt = at;
      m_scan.m_error = std::move(message);
    }
    return false;
  }

  void Put(int byte) { m_scan.m_tokens.push_back(static_cast<uint8_t>(byte)); }
  void PutText(int token, std::string_view text) {
    Put(token);
    Put(static_cast<int>(text.size()));
    m_scan.m_tokens.insert(m_scan.m_tokens.end(), text.begin(), text.end());
  }
  void PutRaw(std::string_view text) {
    m_scan.m_tokens.insert(m_scan.m_tokens.end(), text.begin(), text.end());
  }

  bool From(size_t i, ScanState s);
  bool ListedString(size_t i, const ScanState& s);
  bool TypedString(size_t& i, ScanState& s);
  bool Number(size_t& i, ScanState& s);
  bool Word(size_t& i, ScanState& s, Step& step);
  bool ListedBlank(size_t& i, ScanState& s, Step& step);
  Step Keyword(int token, size_t& i, ScanState& s);
  bool Comment(size_t i, bool blankIsListings);
  void DataItems(size_t i);
  void ImageText(size_t i);
  std::vector<int> SplitKeywords(std::string_view word) const;

  // The line is read to its end in state `s`.
  bool Done(const ScanState& s) {
    m_scan.m_onPendingAfter = s.m_onPending;
    return true;
  }

  std::string_view m_text;
  bool m_listing;
  bool m_extended;
  bool m_onPending;
  LineScan m_scan;
  std::set<std::tuple<size_t, decltype(ScanState{}.Key())>> m_tried;
};

// Scans the rest of the line from `i`; false (with the error) when it cannot.
bool LineScanner::From(size_t i, ScanState s) {
  const std::string_view t = m_text;
  while (i < t.size()) {
    const char c = t[i];
    Step step = Step::kGoOn;
    if (c == ' ' || (c == '\t' && !m_listing)) {  // a listing has no tabs of its own
      if (m_listing && ListedBlank(i, s, step)) {
        if (step == Step::kFailed) return false;
        if (step == Step::kLineDone) return Done(s);
        continue;
      }
      if (m_listing) {
        // A blank the listing did not write: a byte of the line, as the
        // listing would show it, but typed text has it.
        Put(' ');
        m_scan.m_typedMark = true;
        s.After(' ');
      }
      ++i;
      continue;
    }
    if (c == '"') {
      if (m_listing) return ListedString(i, s);
      if (!TypedString(i, s)) return false;
      continue;
    }
    if (IsDigit(c) || (c == '.' && i + 1 < t.size() && IsDigit(t[i + 1]))) {
      if (!Number(i, s)) return false;
      continue;
    }
    if (StartsName(c)) {
      if (!Word(i, s, step) || step == Step::kFailed) return false;
      if (step == Step::kLineDone) return Done(s);
      continue;
    }
    if (c == '!') {
      if (m_listing && ListedBlank(i, s, step)) continue;  // "!(n)!" right after the number
      if (!m_extended) {
        Put(c);
        s.After(c);
        ++i;
        continue;
      }
      Put(token::kTailComment);
      if (!Comment(i + 1, m_listing)) return false;
      return Done(s);
    }
    if (c == ':' && !m_listing && i + 1 < t.size() && t[i + 1] == ':') {
      if (m_extended) {
        Keyword(token::kSeparator, i, s);
      } else {
        Put(token::kColon);
        Put(token::kColon);
        s.After(token::kColon);
      }
      i += 2;
      continue;
    }
    const int symbol = Keywords().Symbol(c);
    if (symbol >= 0) {
      ++i;
      Keyword(symbol, i, s);
      continue;
    }
    const auto code = static_cast<unsigned char>(c);
    if (code < 33 || code > 126) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", code);
      return Fail(
          i, std::string("the character ") + hex + " cannot stand outside a string or a comment");
    }
    Put(c);  // '[', '?', '.', ... stand for themselves
    s.After(c);
    ++i;
  }
  return Done(s);
}

// A quoted string as the listing writes it: the quotes inside are not
// doubled, so the string ends at the best-placed quote after which the line
// reads on; the next one is tried when the rest does not.
bool LineScanner::ListedString(size_t i, const ScanState& s) {
  const std::string_view t = m_text;
  ScanState after = s;
  after.After(token::kQuotedString);
  // The quotes that may close it, best first: those after which comes the
  // line's end, a blank or a separator, then those before another operator,
  // then those before a name or a quote.
  const auto rank = [&](size_t close) {
    if (close + 1 >= t.size()) return 0;
    const char next = t[close + 1];
    if (next == ' ' || next == ',' || next == ';' || next == ':' || next == ')' || next == '&' ||
        next == '=' || next == '!') {
      return 0;
    }
    return InName(next) || next == '"' ? 2 : 1;
  };
  std::vector<size_t> closes;
  for (size_t close = t.find('"', i + 1);
       close != std::string_view::npos && close - i - 1 <= kMaxStringBytes;
       close = t.find('"', close + 1)) {
    closes.push_back(close);
  }
  std::stable_sort(closes.begin(), closes.end(),
                   [&](size_t a, size_t b) { return rank(a) < rank(b); });
  for (const size_t close : closes) {
    const auto key = std::tuple(close + 1, after.Key());
    if (m_tried.count(key) != 0) continue;
    const LineScan saved = m_scan;
    const std::string_view text = t.substr(i + 1, close - i - 1);
    PutText(token::kQuotedString, text);
    if (m_scan.m_tokens.size() > static_cast<size_t>(kMaxLineTokens)) {
      m_scan = saved;
      return Fail(i, "the line holds more than " + std::to_string(kMaxLineTokens) + " token bytes");
    }
    // A quote inside the string that is not one of two: typed text doubles it.
    for (size_t k = 0; k < text.size(); ++k) {
      if (text[k] != '"') continue;
      if (k + 1 < text.size() && text[k + 1] == '"') {
        ++k;
      } else {
        m_scan.m_listingMark = true;
      }
    }
    if (From(close + 1, after)) return true;
    m_tried.insert(key);
    m_scan = saved;
  }
  return Fail(i, "the string has no closing quote");
}

// A typed string: "" inside it stands for one quote.
bool LineScanner::TypedString(size_t& i, ScanState& s) {
  const std::string_view t = m_text;
  std::string text;
  size_t k = i + 1;
  for (;; ++k) {
    if (k >= t.size()) return Fail(i, "the string has no closing quote");
    if (t[k] != '"') {
      text.push_back(t[k]);
    } else if (k + 1 < t.size() && t[k + 1] == '"') {
      text.push_back('"');
      ++k;
    } else {
      break;
    }
  }
  if (text.size() > kMaxStringBytes) {
    return Fail(i, "the string holds " + std::to_string(text.size()) +
                       " characters; a string holds " + std::to_string(kMaxStringBytes) +
                       " at most");
  }
  PutText(token::kQuotedString, text);
  i = k + 1;
  s.After(token::kQuotedString);
  return true;
}

// A number, kept as typed: digits and points (a TI takes "1.2.3" as one
// number), then an exponent of E, an optional sign and digits. Where a line
// number may stand, digits alone are one.
bool LineScanner::Number(size_t& i, ScanState& s) {
  const std::string_view t = m_text;
  size_t k = i;
  bool whole = true;
  while (k < t.size() && (IsDigit(t[k]) || t[k] == '.')) {
    whole = whole && t[k] != '.';
    ++k;
  }
  if (k < t.size() && t[k] == 'E') {
    whole = false;
    ++k;
    if (k + 1 < t.size() && (t[k] == '+' || t[k] == '-') && IsDigit(t[k + 1])) ++k;
    while (k < t.size() && IsDigit(t[k])) ++k;
  }
  const std::string_view number = t.substr(i, k - i);
  if (s.m_lineNumbers && whole) {
    long value = 0;
    for (const char digit : number) value = std::min(value * 10 + (digit - '0'), 1000000L);
    const long low = m_listing ? 0 : kFirstLineNumber;
    const long high = m_listing ? kLastReference : kLastLineNumber;
    if (value < low || value > high) {
      return Fail(i, "the line number " + std::string(number) + " is outside " +
                         std::to_string(kFirstLineNumber) + " to " +
                         std::to_string(kLastLineNumber));
    }
    Put(token::kLineNumber);
    Put(static_cast<int>(value >> 8));
    Put(static_cast<int>(value & 0xFF));
    s.m_last = token::kLineNumber;
    s.m_onPending = false;
  } else {
    PutText(token::kUnquotedString, number);
    s.m_lineNumbers = false;
    s.m_last = kNumberMark;
  }
  s.m_subprogram = false;
  s.m_statementStart = false;
  i = k;
  return true;
}

// A keyword the listing writes glued to the next word splits off it: a run
// of keywords ("BEEPERASE", "ALLSIZE", "WARNINGPRINT"), each but the last
// listed without a blank after it. Empty when the word is no such run.
std::vector<int> LineScanner::SplitKeywords(std::string_view word) const {
  for (size_t cut = word.size() - 1; cut >= 2; --cut) {
    const int head = Keywords().Word(word.substr(0, cut), m_extended);
    if (head < 0 || EndsWithBlank(head) || StartsWithBlank(head)) continue;
    // IMAGE takes the rest of the line as its text: nothing follows it.
    if (head == token::kImage) continue;
    const std::string_view rest = word.substr(cut);
    const int whole = Keywords().Word(rest, m_extended);
    if (whole >= 0 && !StartsWithBlank(whole)) return {head, whole};
    std::vector<int> tail = SplitKeywords(rest);
    if (!tail.empty()) {
      tail.insert(tail.begin(), head);
      return tail;
    }
  }
  return {};
}

bool LineScanner::Word(size_t& i, ScanState& s, Step& step) {
  const std::string_view t = m_text;
  const size_t start = i;
  size_t end = i;
  while (end < t.size() && InName(t[end])) ++end;
  if (end < t.size() && t[end] == '$') ++end;
  const std::string_view written = t.substr(start, end - start);
  // The TI upper-cases what is typed; a listing shows what is stored.
  const std::string word = m_listing ? std::string(written) : Upper(written);

  if (s.m_subprogram) {
    PutText(token::kUnquotedString, word);
    s.After(kNameMark);
    i = end;
    return true;
  }
  int found = Keywords().Word(word, m_extended);
  if (found >= 0 && m_listing && StartsWithBlank(found)) {
    // The listing writes THEN, TO, ELSE and the like after a blank of their
    // own; without it the word is a name, as typed text has none.
    found = -1;
    m_scan.m_typedMark = true;
  }
  if (found < 0 && m_listing) {
    // Keywords the listing writes without a blank after them, glued to a name.
    const auto glued = [&](int keyword, bool where) {
      const std::string_view text = TextOf(keyword);
      return where && word.size() > text.size() && word.starts_with(text);
    };
    if (glued(token::kImage, s.m_statementStart) || glued(token::kLinput, s.m_statementStart) ||
        glued(token::kRec, s.m_last == token::kComma && s.m_fileNumber)) {
      const int keyword = word.starts_with(TextOf(token::kImage))    ? token::kImage
                          : word.starts_with(TextOf(token::kLinput)) ? token::kLinput
                                                                     : token::kRec;
      m_scan.m_listingMark = true;
      i = start + TextOf(keyword).size();
      step = Keyword(keyword, i, s);
      return true;
    }
    const std::vector<int> run = SplitKeywords(word);
    if (!run.empty()) {
      m_scan.m_listingMark = true;
      for (size_t k = 0; k + 1 < run.size(); ++k) {
        size_t inside = t.size();  // a keyword inside the word has no blank to pass over
        step = Keyword(run[k], inside, s);
        if (step != Step::kGoOn) return true;
      }
      i = end;
      step = Keyword(run.back(), i, s);
      return true;
    }
    // "ON A GO TO": the listing writes the expression's name and GO as one word.
    const std::string_view go = TrimBlanks(TextOf(token::kGo));
    if (s.m_inOn && word.size() > go.size() && word.ends_with(go) &&
        (t.substr(end).starts_with("  TO") || t.substr(end).starts_with(" SUB"))) {
      m_scan.m_listingMark = true;
      PutRaw(word.substr(0, word.size() - go.size()));
      s.After(kNameMark);
      i = end - go.size();
      return true;
    }
  }
  if (found < 0) {
    PutRaw(word);
    s.After(kNameMark);
    i = end;
    return true;
  }
  i = end;
  step = Keyword(found, i, s);
  return true;
}

// The blank at `i` of a listing, when it begins a keyword the listing writes
// with a blank before it, " :: ", or " !(n)! " (a byte the table has no text
// for). True when it did; `i` is then past it.
bool LineScanner::ListedBlank(size_t& i, ScanState& s, Step& step) {
  const std::string_view t = m_text;
  const std::string_view rest = t.substr(i);
  // " !(n)! ", also right after the line number's blank.
  const size_t bang = rest.front() == '!' ? 0 : 1;
  if (rest.substr(bang).starts_with("!(")) {
    size_t k = bang + 2;
    int value = 0;
    while (k < rest.size() && IsDigit(rest[k]) && value < 1000)
      value = value * 10 + (rest[k++] - '0');
    if (k > bang + 2 && rest.substr(k).starts_with(")!") && value < 256 &&
        (value < 32 || value > 126) && TextOf(value).empty() && value != token::kQuotedString &&
        value != token::kUnquotedString && value != token::kLineNumber) {
      k += 2;
      if (k < rest.size() && rest[k] == ' ') ++k;
      Put(value);
      s.After(value);
      m_scan.m_listingMark = true;
      i += k;
      return true;
    }
  }
  if (rest.front() != ' ') return false;
  if (s.m_onPending) {
    for (const int keyword : {token::kGoto, token::kGosub}) {
      const std::string_view word = TrimBlanks(TextOf(keyword));
      const size_t after = 1 + word.size();
      if (rest.substr(1).starts_with(word) && (after >= rest.size() || !InName(rest[after]))) {
        ++i;  // the blank the listing puts before it after ON
        return true;
      }
    }
  }
  for (const int keyword : Keywords().m_leadingBlank) {
    if (!m_extended && Keywords().m_extendedOnly[static_cast<size_t>(keyword)]) continue;
    const std::string_view word = TrimBlanks(TextOf(keyword));
    if (!rest.substr(1).starts_with(word)) continue;
    const size_t after = 1 + word.size();
    if (after < rest.size() && InName(rest[after]) && StartsName(word.front())) continue;
    if (keyword == token::kSeparator && after < rest.size() && rest[after] != ' ') continue;
    // "GO  TO", "PRINT  ::": a blank before the keyword's own one (at the
    // start, the blank after the line number).
    if (i == 0 || t[i - 1] == ' ') m_scan.m_listingMark = true;
    i += after;
    step = Keyword(keyword, i, s);
    return true;
  }
  return false;
}

// Writes a keyword's token and what it means for what follows; `i` is just
// past the keyword, and a listing's blank after it is passed over.
Step LineScanner::Keyword(int token, size_t& i, ScanState& s) {
  const std::string_view t = m_text;
  if (m_listing && EndsWithBlank(token) && i < t.size() && t[i] == ' ') {
    ++i;
    if (i == t.size() && token != token::kRem) m_scan.m_listingMark = true;
  }
  const int last = s.m_last;
  s.m_last = token;
  s.m_statementStart = false;
  s.m_subprogram = false;
  if (token == token::kRem) {
    Put(token);
    return Comment(i, false) ? Step::kLineDone : Step::kFailed;
  }
  if (token == token::kData) {
    Put(token);
    DataItems(i);
    return Step::kLineDone;
  }
  if (token == token::kImage) {
    Put(token);
    ImageText(i);
    return Step::kLineDone;
  }
  if (token == token::kTailComment) {
    Put(token);
    return Comment(i, false) ? Step::kLineDone : Step::kFailed;
  }
  Put(token);
  if (token == token::kComma) return Step::kGoOn;  // a list of line numbers goes on
  s.m_lineNumbers = false;
  if (token == token::kSeparator) {
    s.m_statementStart = true;
    s.m_inOn = false;
    s.m_fileNumber = false;
  } else if (token == token::kThen || token == token::kElse) {
    s.m_lineNumbers = true;
    s.m_statementStart = true;
  } else if (token == token::kGoto || token == token::kGosub) {
    s.m_lineNumbers = true;
    s.m_inOn = false;
    s.m_onPending = false;
  } else if (token == token::kGo) {
    s.m_inOn = false;
  } else if (token == token::kTo) {
    s.m_lineNumbers = last == token::kGo;
  } else if (token == token::kSub) {
    s.m_lineNumbers = last == token::kGo;
    s.m_subprogram = last != token::kGo;
  } else if (token == token::kReturn || token == token::kRestore || token == token::kRun ||
             token == token::kUsing || token == token::kBreak || token == token::kUnbreak) {
    s.m_lineNumbers = true;
  } else if (token == token::kError) {
    s.m_lineNumbers = last == token::kOn;
  } else if (token == token::kOn) {
    s.m_inOn = true;
    s.m_onPending = true;
  } else if (token == token::kCall) {
    s.m_subprogram = true;
  } else if (token == token::kHash) {
    s.m_fileNumber = true;
  }
  return Step::kGoOn;
}

// REM and !: the rest of the line as it stands, trailing blanks too. In a
// listing, the blank written after "!" is the listing's.
bool LineScanner::Comment(size_t i, bool blankIsListings) {
  const std::string_view t = m_text;
  if (blankIsListings && i < t.size() && t[i] == ' ') ++i;
  const std::string_view text = i < t.size() ? t.substr(i) : std::string_view();
  if (m_listing) {
    // The listing writes a comment's other bytes as keywords and " !(n)! ".
    for (size_t k = 0; k < text.size(); ++k) {
      const auto code = static_cast<unsigned char>(text[k]);
      if (code >= 32 && code <= 126) continue;
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", code);
      return Fail(i + k, std::string("the character ") + hex +
                             " is not one the listing writes in a comment");
    }
    const bool listedBlank = i > 0 && t[i - 1] == ' ';
    if (listedBlank && (text.empty() || text.front() == ' ')) m_scan.m_listingMark = true;
    // A TI never stores a REM whose text begins with a name character: "REMARK"
    // is a name, and the blank typed after REM is kept.
    if (!text.empty() && InName(text.front()) && m_scan.m_tokens.back() == token::kRem) {
      m_scan.m_typedMark = true;
    }
  }
  PutRaw(text);
  return true;
}

// DATA: items split at commas, quoted ones as quoted strings, the others as
// unquoted strings with their case and inner blanks; an empty item is just
// its comma. Nothing after DATA is a keyword, "::" and "!" included.
void LineScanner::DataItems(size_t i) {
  const std::string_view t = m_text;
  for (;;) {
    if (!m_listing) {
      while (i < t.size() && IsBlank(t[i])) ++i;
    }
    if (i >= t.size()) return;
    bool quoted = false;
    if (t[i] == '"') {
      std::string text;
      size_t k = i + 1;
      bool closed = false;
      for (; k < t.size(); ++k) {
        if (t[k] != '"') {
          text.push_back(t[k]);
          continue;
        }
        if (!m_listing && k + 1 < t.size() && t[k + 1] == '"') {
          text.push_back('"');
          ++k;
          continue;
        }
        size_t next = k + 1;
        if (!m_listing) {
          while (next < t.size() && IsBlank(t[next])) ++next;
        }
        if (next >= t.size() || t[next] == ',') {
          closed = true;
          k = next;
          break;
        }
        if (!m_listing) break;
        text.push_back('"');  // a listing's quote inside the item
      }
      if (closed && text.size() <= kMaxStringBytes) {
        PutText(token::kQuotedString, text);
        i = k;
        quoted = true;
      }
    }
    if (!quoted) {
      const size_t comma = t.find(',', i);
      std::string_view item =
          t.substr(i, comma == std::string_view::npos ? t.size() - i : comma - i);
      if (!m_listing) item = TrimEnd(item);
      if (!item.empty()) PutText(token::kUnquotedString, item.substr(0, kMaxStringBytes));
      i = comma == std::string_view::npos ? t.size() : comma;
    }
    if (i >= t.size()) return;
    Put(token::kComma);
    ++i;
  }
}

// IMAGE: the rest of the line as one string, quoted when it is one quoted
// string, else unquoted.
void LineScanner::ImageText(size_t i) {
  std::string_view rest = i < m_text.size() ? m_text.substr(i) : std::string_view();
  if (!m_listing) rest = TrimBlanks(rest);
  if (rest.empty()) return;
  if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') {
    std::string text;
    bool one = true;
    for (size_t k = 1; k + 1 < rest.size(); ++k) {
      if (rest[k] == '"' && !m_listing) {
        if (rest[k + 1] != '"' || k + 2 >= rest.size()) {
          one = false;
          break;
        }
        ++k;
      }
      text.push_back(rest[k]);
    }
    if (one && text.size() <= kMaxStringBytes) {
      PutText(token::kQuotedString, text);
      return;
    }
  }
  PutText(token::kUnquotedString, rest.substr(0, kMaxStringBytes));
}

// --- The text ------------------------------------------------------------------

// One program line of the text, with where its pieces stood.
struct TextLine {
  std::string m_text;
  int m_textLine = 0;  // the first text line it came from
  // For a line joined from TI LIST records: where each record's text begins.
  std::vector<std::pair<size_t, int>> m_pieces;  // (offset in m_text, text line)
};

// The text's bytes as characters: UTF-8 after a byte order mark, else one
// byte each. Errors name the text line and column.
bool DecodeText(std::string_view text, std::string& bytes, TokenizeNote& error) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (!text.starts_with(kBom)) {
    bytes.assign(text);
    return true;
  }
  text.remove_prefix(kBom.size());
  int line = 1;
  int column = 1;
  for (size_t k = 0; k < text.size(); ++column) {
    const auto lead = static_cast<unsigned char>(text[k]);
    uint32_t code = lead;
    size_t length = 1;
    if (lead >= 0x80) {
      length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
      bool good = length != 0 && k + length <= text.size() && lead < 0xF8;
      code = good ? lead & (0x7F >> length) : 0;
      for (size_t j = 1; good && j < length; ++j) {
        const auto next = static_cast<unsigned char>(text[k + j]);
        good = (next & 0xC0) == 0x80;
        code = code << 6 | (next & 0x3F);
      }
      if (!good) {
        error = {line, column, 0,
                 "the text begins with a UTF-8 byte order mark, but this is not UTF-8"};
        return false;
      }
      if (code > 0xFF) {
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X", code);
        error = {line, column, 0,
                 std::string("the character ") + name +
                     " has no TI character code (the TI's characters are 0 to 255)"};
        return false;
      }
    }
    if (code == '\n') {
      ++line;
      column = 0;
    }
    bytes.push_back(static_cast<char>(code));
    k += length;
  }
  return true;
}

// The line number at the start of a record (digits and a blank), or -1.
long LeadingNumber(std::string_view text) {
  size_t k = 0;
  long value = 0;
  while (k < text.size() && IsDigit(text[k]))
    value = std::min(value * 10 + (text[k++] - '0'), 1000000L);
  if (k == 0 || k >= text.size() || text[k] != ' ') return -1;
  return value;
}

// The text's lines, CR LF, LF or CR ended; in a text that has CR LF, only CR
// LF ends a line (the listing ends every line so, and a string may hold a CR
// or an LF). Empty lines are left out. A TI LIST record of 80 characters goes
// on in the next record unless that one begins a later line.
std::vector<TextLine> SplitLines(std::string_view text) {
  struct Record {
    std::string_view m_text;
    int m_textLine = 0;
    bool m_endsLine = false;  // an empty record follows: no continuation
    long m_number = -1;       // LeadingNumber
  };
  const bool crlf = text.find("\r\n") != std::string_view::npos;
  std::vector<Record> records;
  int number = 1;
  size_t start = 0;
  for (size_t k = 0; k <= text.size(); ++k) {
    if (k < text.size()) {
      const bool pair = text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n';
      if (crlf ? !pair : text[k] != '\r' && text[k] != '\n') continue;
    }
    const std::string_view record = text.substr(start, k - start);
    if (!record.empty()) {
      records.push_back({record, number, false, LeadingNumber(record)});
    } else if (!records.empty()) {
      records.back().m_endsLine = true;
    }
    if (k + 1 < text.size() && text[k] == '\r' && text[k + 1] == '\n') ++k;
    start = k + 1;
    ++number;
  }
  // The number of the first numbered record from each one on.
  std::vector<long> nextNumber(records.size() + 1, -1);
  for (size_t k = records.size(); k-- > 0;) {
    nextNumber[k] = records[k].m_number >= 0 ? records[k].m_number : nextNumber[k + 1];
  }

  std::vector<TextLine> lines;
  for (size_t k = 0; k < records.size(); ++k) {
    TextLine line{std::string(records[k].m_text), records[k].m_textLine, {}};
    line.m_pieces.push_back({0, line.m_textLine});
    const long own = records[k].m_number;
    size_t last = k;
    while (own >= 0 && records[last].m_text.size() == static_cast<size_t>(kRecordWidth) &&
           !records[last].m_endsLine && last + 1 < records.size()) {
      // The listing's lines ascend: the next record begins a line when its
      // number lies above this line's and below the one after it.
      const long next = records[last + 1].m_number;
      const long after = nextNumber[last + 2];
      if (next > own && (after < 0 || next < after)) break;
      line.m_pieces.push_back({line.m_text.size(), records[last + 1].m_textLine});
      line.m_text += records[last + 1].m_text;
      ++last;
    }
    k = last;
    lines.push_back(std::move(line));
  }
  return lines;
}

// The text line and column of offset `at` of a program line.
std::pair<int, int> PlaceOf(const TextLine& line, size_t at) {
  auto piece = line.m_pieces.front();
  for (const auto& candidate : line.m_pieces) {
    if (candidate.first <= at) piece = candidate;
  }
  return {piece.second, static_cast<int>(at - piece.first) + 1};
}

// A program line taken apart: its number and what follows it.
struct NumberedLine {
  const TextLine* m_line = nullptr;
  int m_number = 0;
  size_t m_typedFrom = 0;   // the statements as typed: after the number
  size_t m_listedFrom = 0;  // ... as listed: after the number and one blank
  LineScan m_typed;
  LineScan m_listed;
  bool m_consistent = false;  // reads back as the listing writes it
};

// "<3> 100 <004> PRINT": the block numbers the listing can show; none: 0.
size_t RecordMarks(std::string_view text, size_t& numberAt) {
  const auto mark = [&](size_t k) -> size_t {
    if (k >= text.size() || text[k] != '<') return 0;
    size_t j = k + 1;
    while (j < text.size() && IsDigit(text[j])) ++j;
    if (j == k + 1 || j + 1 >= text.size() || text[j] != '>' || text[j + 1] != ' ') return 0;
    return j + 2 - k;
  };
  const size_t first = mark(0);
  if (first == 0) return 0;
  size_t k = first;
  while (k < text.size() && IsDigit(text[k])) ++k;
  if (k == first || k >= text.size() || text[k] != ' ') return 0;
  const size_t second = mark(k + 1);
  if (second == 0) return 0;
  numberAt = first;
  return k + 1 + second;
}

bool HasExtendedMarks(const std::vector<uint8_t>& tokens, bool listing) {
  int previous = -1;
  for (size_t k = 0; k < tokens.size(); ++k) {
    const int b = tokens[k];
    const int next = k + 1 < tokens.size() ? tokens[k + 1] : -1;
    if (b == token::kQuotedString || b == token::kUnquotedString) {
      k += k + 1 < tokens.size() ? 1 + tokens[k + 1] : 1;
      previous = b;
      continue;
    }
    if (b == token::kLineNumber) {
      k += 2;
      previous = b;
      continue;
    }
    if (b == token::kRem) return false;
    if (b == token::kTailComment || b == token::kImage || b == TokenNumberOf("ACCEPT ") ||
        b == token::kRun || b == TokenNumberOf("SUBEXIT") || b == TokenNumberOf("SUBEND") ||
        b == token::kLinput || b == TokenNumberOf(" OR ") || b == TokenNumberOf(" AND ") ||
        b == TokenNumberOf(" XOR ") || b == TokenNumberOf(" NOT ") || b == token::kUsing) {
      return true;
    }
    if (b == token::kSub && previous != token::kGo) return true;
    if ((b == token::kError || b == TokenNumberOf("WARNING")) && previous == token::kOn)
      return true;
    if ((b == TokenNumberOf("MAX") || b == TokenNumberOf("MIN") || b == TokenNumberOf("RPT$")) &&
        next == token::kOpenParenthesis) {
      return true;
    }
    if (b == TokenNumberOf("AT") &&
        (previous == TokenNumberOf("DISPLAY ") || previous == TokenNumberOf("ACCEPT "))) {
      return true;
    }
    if (b == token::kSeparator) {
      if (listing) return true;
      // "::" between statements, not two colons in a PRINT list.
      if (next >= token::kElse && next <= token::kLinput) return true;
      size_t j = k + 1;
      while (j < tokens.size() && InName(static_cast<char>(tokens[j]))) ++j;
      if (j > k + 1 && j < tokens.size() && tokens[j] == token::kEquals) return true;
    }
    previous = b;
  }
  return false;
}

}  // namespace

std::string ProgramSummary(const TokenizedProgram& program) {
  const size_t lines = program.m_lines.size();
  return std::to_string(lines) + (lines == 1 ? " line of " : " lines of ") +
         (program.m_extended ? "Extended BASIC" : "TI BASIC");
}

std::string NoteText(std::string_view fileName, const TokenizeNote& note) {
  std::string text(fileName);
  text += ":" + std::to_string(note.m_textLine);
  if (note.m_column > 0) text += ":" + std::to_string(note.m_column);
  text += ": ";
  if (note.m_lineNumber > 0) text += "line " + std::to_string(note.m_lineNumber) + ": ";
  return text + note.m_message;
}

std::string NotesText(std::string_view fileName, const std::vector<TokenizeNote>& notes,
                      std::string_view lineEnd) {
  std::string text;
  for (size_t k = 0; k < notes.size() && k < static_cast<size_t>(kNotesShown); ++k) {
    text += NoteText(fileName, notes[k]);
    text += lineEnd;
  }
  if (notes.size() > static_cast<size_t>(kNotesShown)) {
    text += "... and " + std::to_string(notes.size() - kNotesShown) + " more";
    text += lineEnd;
  }
  return text;
}

TokenizedProgram TokenizeProgram(std::string_view text, const TokenizeOptions& options) {
  TokenizedProgram program;
  std::string bytes;
  TokenizeNote decodeError;
  if (!DecodeText(text, bytes, decodeError)) {
    program.m_errors.push_back(decodeError);
    return program;
  }
  if (const size_t zero = bytes.find('\0'); zero != std::string::npos) {
    const int line =
        1 + static_cast<int>(
                std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(zero), '\n'));
    const size_t lineStart = bytes.rfind('\n', zero);
    const int column =
        static_cast<int>(zero - (lineStart == std::string::npos ? 0 : lineStart + 1)) + 1;
    program.m_errors.push_back(
        {line, column, 0, "the text holds a 0 byte, which no program line can"});
    return program;
  }
  const std::vector<TextLine> lines = SplitLines(bytes);

  // The lines and their numbers.
  std::vector<NumberedLine> numbered;
  for (const TextLine& line : lines) {
    const std::string_view t = line.m_text;
    if (TrimBlanks(t).empty()) continue;
    if (t.size() > kMaxLineCharacters) {
      program.m_errors.push_back({line.m_textLine, 0, 0,
                                  "the line has " + std::to_string(t.size()) +
                                      " characters; no program line has more than " +
                                      std::to_string(kMaxLineCharacters)});
      continue;
    }
    size_t numberAt = 0;
    const size_t marks = RecordMarks(t, numberAt);
    size_t k = marks > 0 ? numberAt : 0;
    while (marks == 0 && k < t.size() && IsBlank(t[k])) ++k;
    const size_t digits = k;
    long value = 0;
    while (k < t.size() && IsDigit(t[k])) value = std::min(value * 10 + (t[k++] - '0'), 1000000L);
    const auto [textLine, column] = PlaceOf(line, digits);
    if (k == digits) {
      program.m_errors.push_back(
          {textLine, column, 0, "the line does not start with a line number"});
      continue;
    }
    if (value < kFirstLineNumber || value > kLastLineNumber) {
      program.m_errors.push_back({textLine, column, 0,
                                  "the line number " + std::string(t.substr(digits, k - digits)) +
                                      " is outside " + std::to_string(kFirstLineNumber) + " to " +
                                      std::to_string(kLastLineNumber)});
      continue;
    }
    NumberedLine entry;
    entry.m_line = &line;
    entry.m_number = static_cast<int>(value);
    if (marks > 0) {
      entry.m_typedFrom = entry.m_listedFrom = marks;
    } else {
      entry.m_typedFrom = k;
      entry.m_listedFrom = k < t.size() && t[k] == ' ' ? k + 1 : k;
    }
    numbered.push_back(std::move(entry));
  }

  // Every line read both ways; a listing's lines in order, for its ON flag.
  const auto readAll = [&](bool extended) {
    bool onPending = false;
    bool renderedOnPending = false;
    for (NumberedLine& entry : numbered) {
      const std::string_view t = entry.m_line->m_text;
      entry.m_listed =
          LineScanner(t.substr(entry.m_listedFrom), TextStyle::kListing, extended, onPending).Run();
      entry.m_typed = LineScanner(t.substr(entry.m_typedFrom), TextStyle::kTyped, extended).Run();
      entry.m_consistent = false;
      if (!entry.m_listed.m_failed) {
        onPending = entry.m_listed.m_onPendingAfter;
        std::vector<uint8_t> stored = entry.m_listed.m_tokens;
        stored.push_back(0);
        entry.m_consistent = TrimEnd(ListedLineText(stored, renderedOnPending)) ==
                             TrimEnd(t.substr(entry.m_listedFrom));
      }
    }
  };
  // A listing's line read as typed text when it is not as the listing writes it.
  const auto listedAsWritten = [](const NumberedLine& entry) {
    return entry.m_consistent && !entry.m_listed.m_typedMark;
  };
  const bool forcedListing = options.m_style == TextStyle::kListing;
  const auto chosen = [&](const NumberedLine& entry, TextStyle style) -> const LineScan& {
    if (style == TextStyle::kTyped) return entry.m_typed;
    return forcedListing || listedAsWritten(entry) ? entry.m_listed : entry.m_typed;
  };
  readAll(options.m_extended.value_or(true));

  // Which kind of text: lines that read as the listing writes them and show
  // forms only the listing writes, against lines in forms it never writes.
  TextStyle style = TextStyle::kTyped;
  if (options.m_style) {
    style = *options.m_style;
  } else {
    int listingMarks = 0;
    int typedMarks = 0;
    for (const NumberedLine& entry : numbered) {
      if (!listedAsWritten(entry)) {
        ++typedMarks;
      } else if (entry.m_listed.m_listingMark) {
        ++listingMarks;
      }
    }
    style = listingMarks > typedMarks ? TextStyle::kListing : TextStyle::kTyped;
  }
  program.m_style = style;

  // TI BASIC or Extended BASIC.
  bool extended = options.m_extended.value_or(true);
  if (!options.m_extended) {
    extended = std::any_of(numbered.begin(), numbered.end(), [&](const NumberedLine& entry) {
      const LineScan& scan = chosen(entry, style);
      return !scan.m_failed && HasExtendedMarks(scan.m_tokens, &scan == &entry.m_listed);
    });
    if (!extended) readAll(false);
  }
  program.m_extended = extended;

  // The lines, the later of two with one number kept.
  std::map<int, std::pair<int, std::vector<uint8_t>>> kept;  // number -> (text line, tokens)
  for (const NumberedLine& entry : numbered) {
    const LineScan& scan = chosen(entry, style);
    const size_t from = &scan == &entry.m_listed ? entry.m_listedFrom : entry.m_typedFrom;
    if (scan.m_failed) {
      const auto [textLine, column] = PlaceOf(*entry.m_line, from + scan.m_errorAt);
      program.m_errors.push_back(
          {textLine, scan.m_wholeLine ? 0 : column, entry.m_number, scan.m_error});
      continue;
    }
    const int textLine = entry.m_line->m_textLine;
    const auto before = kept.find(entry.m_number);
    if (before != kept.end()) {
      program.m_warnings.push_back({textLine, 0, entry.m_number,
                                    "the line was given before, in text line " +
                                        std::to_string(before->second.first) +
                                        "; this one is kept"});
    }
    std::vector<uint8_t> tokens = scan.m_tokens;
    tokens.push_back(0);
    kept[entry.m_number] = {textLine, std::move(tokens)};
  }
  std::stable_sort(
      program.m_errors.begin(), program.m_errors.end(),
      [](const TokenizeNote& a, const TokenizeNote& b) { return a.m_textLine < b.m_textLine; });
  if (program.m_errors.empty() && kept.empty()) {
    // The text's last line: an empty text has one.
    const auto ends = std::count(bytes.begin(), bytes.end(), '\n');
    const int last = static_cast<int>(ends) + (bytes.empty() || bytes.back() != '\n' ? 1 : 0);
    program.m_errors.push_back({std::max(last, 1), 0, 0, "the text holds no program line"});
  }
  if (!program.m_errors.empty()) return program;
  for (auto& [number, line] : kept) program.m_lines.push_back({number, std::move(line.second)});
  return program;
}

}  // namespace tavlin
