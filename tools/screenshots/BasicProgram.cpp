// Tokenising TI BASIC source and laying out the saved program image.
#include "BasicProgram.h"

#include <cctype>
#include <optional>

#include "fiad/FiadHeader.h"
#include "tape/ParseNumber.h"
#include "tape/TapeLayout.h"
#include "viewer/TokenTable.h"

namespace tavlin::shots {

namespace {

// Turns BASIC source into token bytes, lays the tokenised lines and their number table out as a
// memory image that ends at a given address, and packs that image into a slot. TokeniseLine reads
// a line left to right, with two flags to carry what the last keyword expects next. ProgramImage
// tokenises all lines before it writes anything, because the addresses at its front depend on the
// total length. ProgramSlot takes the finished image and pads it to whole records.
constexpr uint8_t kElse = 129;
constexpr uint8_t kGoto = 134;
constexpr uint8_t kGosub = 135;
constexpr uint8_t kRem = 154;
constexpr uint8_t kCall = 157;
constexpr uint8_t kThen = 176;
constexpr uint8_t kComma = 179;
constexpr uint8_t kQuotedString = 199;
constexpr uint8_t kUnquotedString = 200;
constexpr uint8_t kLineNumber = 201;
constexpr uint8_t kEndOfLine = 0;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The token of a keyword or symbol of a program line, from the viewer's table;
// none for names and for the tokens of strings and line numbers.
std::optional<uint8_t> TokenOf(std::string_view word) {
  // The first matching entry wins; an entry numbered "-1" ends the table.
  for (const TokenPair& pair : kTokenTable) {
    if (pair.m_number == "-1") break;
    const int32_t number = ParseNumber(pair.m_number);
    if (number < 128 || number > 255) continue;
    if (number == kQuotedString || number == kUnquotedString || number == kLineNumber) continue;
    if (Trimmed(pair.m_text) == word) return static_cast<uint8_t>(number);
  }
  return std::nullopt;
}

// The $ keeps names such as A$ and SEG$ in one word. The cast is needed because isalnum is
// undefined for negative char values.
bool IsNameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '$' || c == '@' || c == '_';
}

// The length is a single byte, so the text may hold at most 255 characters. The number 20 becomes
// 200, 2, 50, 48.
void AppendString(std::vector<uint8_t>& bytes, uint8_t token, std::string_view text) {
  bytes.push_back(token);
  bytes.push_back(static_cast<uint8_t>(text.size()));
  bytes.insert(bytes.end(), text.begin(), text.end());
}

}  // namespace

std::vector<uint8_t> TokeniseLine(std::string_view text) {
  std::vector<uint8_t> bytes;
  bool lineNumbers = false;  // after GOTO, GOSUB, THEN, ELSE and in their lists
  bool subprogram = false;   // after CALL
  size_t k = 0;
  while (k < text.size()) {
    const char c = text[k];
    if (c == ' ') {
      ++k;
      continue;
    }
    if (c == '"') {
      const size_t end = text.find('"', k + 1);
      AppendString(bytes, kQuotedString, text.substr(k + 1, end - k - 1));
      k = end + 1;
      lineNumbers = false;
      continue;
    }
    // This test must come before the name test, which accepts digits too. The 1 of A1 never gets
    // here, since the name scan has already taken it.
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      size_t end = k;
      while (end < text.size() &&
             (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) {
        ++end;
      }
      const std::string_view number = text.substr(k, end - k);
      if (lineNumbers) {
        const int32_t line = ParseNumber(number);
        bytes.push_back(kLineNumber);
        // High byte first: GOSUB 300 gives 135, 201, 1, 44.
        bytes.push_back(static_cast<uint8_t>(line >> 8));
        bytes.push_back(static_cast<uint8_t>(line));
      } else {
        AppendString(bytes, kUnquotedString, number);
      }
      k = end;
      continue;
    }
    if (IsNameCharacter(c)) {
      size_t end = k;
      while (end < text.size() && IsNameCharacter(text[end])) ++end;
      const std::string_view word = text.substr(k, end - k);
      k = end;
      // The word after CALL is not looked up in the token table: CLEAR becomes 200, 5 and its five
      // letters.
      if (subprogram) {
        AppendString(bytes, kUnquotedString, word);
        subprogram = false;
        continue;
      }
      const std::optional<uint8_t> token = TokenOf(word);
      if (!token) {
        bytes.insert(bytes.end(), word.begin(), word.end());
        lineNumbers = false;
        continue;
      }
      bytes.push_back(*token);
      // The rest of the line is copied without its outer spaces and the scan ends, so keywords and
      // quotes in a remark stay plain text.
      if (*token == kRem) {
        const std::string_view rest = Trimmed(text.substr(k));
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        break;
      }
      // Every keyword sets both flags afresh, so a later keyword ends a line number list.
      lineNumbers = *token == kGoto || *token == kGosub || *token == kThen || *token == kElse;
      subprogram = *token == kCall;
      continue;
    }
    const std::optional<uint8_t> symbol = TokenOf(text.substr(k, 1));
    bytes.push_back(symbol ? *symbol : static_cast<uint8_t>(c));
    // A comma leaves the flag as it was, so both numbers in GOTO 100,200 become line number
    // tokens.
    if (!symbol || *symbol != kComma) lineNumbers = false;
    ++k;
  }
  bytes.push_back(kEndOfLine);
  return bytes;
}

// Lines must come in ascending order: the table is filled from the last one back and is not
// sorted.
std::vector<uint8_t> ProgramImage(const std::vector<SourceLine>& lines, int top) {
  std::vector<std::vector<uint8_t>> tokens;
  int linesLength = 0;
  for (const SourceLine& line : lines) {
    tokens.push_back(TokeniseLine(line.m_text));
    // The extra 1 is the length byte in front of each line.
    linesLength += 1 + static_cast<int>(tokens.back().size());
  }
  // Each entry is two words, the line number and an address.
  const int tableLength = 4 * static_cast<int>(lines.size());
  // Worked back from the top: one line of two token bytes takes 3 with its length byte and 4 in
  // the table, so with top 14295, a2 is 14289 and a1 is 14292. The line then fills 14293 to 14295.
  const int a2 = top + 1 - linesLength - tableLength;
  const int a1 = a2 + tableLength - 1;

  std::vector<uint8_t> image;
  const auto word = [&image](int value) {
    image.push_back(static_cast<uint8_t>(value >> 8));
    image.push_back(static_cast<uint8_t>(value));
  };
  word(a1 ^ a2);
  word(a1);
  word(a2);
  word(top);
  // The lines follow the table in the order given; the table lists them from
  // the highest number down, each with the address of its first token.
  std::vector<int> firstToken(lines.size());
  int address = a1 + 1;
  for (size_t k = 0; k < lines.size(); ++k) {
    // The address skips the length byte and points at the first token.
    firstToken[k] = address + 1;
    address += 1 + static_cast<int>(tokens[k].size());
  }
  // The index is unsigned, so it is tested before it is decremented; the loop stops after 0 and
  // does nothing for an empty program.
  for (size_t k = lines.size(); k-- > 0;) {
    word(lines[k].m_number);
    word(firstToken[k]);
  }
  for (const std::vector<uint8_t>& line : tokens) {
    // One byte holds the length, end mark included, so a tokenised line may not exceed 255 bytes.
    image.push_back(static_cast<uint8_t>(line.size()));
    image.insert(image.end(), line.begin(), line.end());
  }
  return image;
}

FiadSlot ProgramSlot(std::string_view name, const std::vector<uint8_t>& image) {
  FiadSlot slot;
  // Rounds up: 65 bytes of image take two 64-byte records. The sizes in the header count the
  // padding as well.
  const int records = static_cast<int>((image.size() + kRecordBytes - 1) / kRecordBytes);
  const int bytes = records * kRecordBytes;
  for (int k = 0; k < kFiadNameLength; ++k) {
    SetHeaderByte(slot, PlainHeader::kName + k,
                  k < static_cast<int>(name.size()) ? name[static_cast<size_t>(k)] : ' ');
  }
  SetHeaderByte(slot, PlainHeader::kFileType, PlainHeader::kProgramFile);
  SetHeaderByte(slot, PlainHeader::kSectors + 1, (bytes + kSectorBytes - 1) / kSectorBytes);
  // Zero when the records end exactly on a sector boundary.
  SetHeaderByte(slot, PlainHeader::kEofOffset, bytes % kSectorBytes);
  for (size_t k = 0; k < image.size(); ++k) {
    slot.m_entries[kSlotFirstData + k] = image[k];
  }
  slot.m_entries[kSlotRecordCount] = static_cast<int16_t>(records);
  slot.m_used = true;
  slot.m_plainHeader = true;
  return slot;
}

}  // namespace tavlin::shots
