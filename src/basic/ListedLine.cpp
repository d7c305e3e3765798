// The listing's rendering of one token, and of one stored line.
#include "basic/ListedLine.h"

#include <vector>

#include "tape/ParseNumber.h"

namespace tavlin {

namespace {

int ByteAt(std::span<const int16_t> buffer, int position) {
  if (position < 0 || position >= static_cast<int>(buffer.size())) return 0;
  return buffer[static_cast<size_t>(position)] & 0xFF;
}

int WordAt(std::span<const int16_t> buffer, int position) {
  return ByteAt(buffer, position) * 256 + ByteAt(buffer, position + 1);
}

// Appends the `count` string bytes that follow position `from`; a 0 byte adds
// nothing.
void AppendStringBytes(std::span<const int16_t> buffer, int from, int count, std::string& line) {
  for (int k = 1; k <= count; ++k) {
    const int byte = ByteAt(buffer, from + k);
    if (byte != 0) line.push_back(static_cast<char>(byte));
  }
}

}  // namespace

void LoadTokenTexts(TokenTexts& texts) {
  texts.fill({});
  for (const TokenPair& pair : kTokenTable) {
    if (pair.m_number == "-1") break;
    const int32_t number = ParseNumber(pair.m_number);
    if (number >= 0 && number < kTokenCount) texts[static_cast<size_t>(number)] = pair.m_text;
  }
}

const TokenTexts& ListedTokenTexts() {
  static const TokenTexts texts = [] {
    TokenTexts loaded;
    LoadTokenTexts(loaded);
    return loaded;
  }();
  return texts;
}

int ListToken(const TokenTexts& texts, std::span<const int16_t> buffer, int p, int i, int length,
              bool& onPending, std::string& line) {
  const int byte = ByteAt(buffer, p + i);
  if (byte == 0 && i == length) return i;  // the line's end mark
  if (byte == token::kQuotedString || byte == token::kUnquotedString) {
    const int count = ByteAt(buffer, p + i + 1);
    if (byte == token::kQuotedString) line.push_back('"');
    AppendStringBytes(buffer, p + i + 1, count, line);
    if (byte == token::kQuotedString) line.push_back('"');
    return i + 1 + count;
  }
  if (byte == token::kLineNumber) {
    line += std::to_string(WordAt(buffer, p + i + 1));
    onPending = false;
    return i + 2;
  }
  if (byte >= 32 && byte <= 126) {
    line.push_back(static_cast<char>(byte));
    return i;
  }
  const std::string_view text = texts[static_cast<size_t>(byte)];
  if (text.empty()) {
    line += " !(" + std::to_string(byte) + ")! ";
    return i;
  }
  // "ON X GOTO": the keyword after ON's expression gets a space of its own.
  if (onPending && (byte == token::kGoto || byte == token::kGosub)) {
    line.push_back(' ');
    onPending = false;
  }
  line += text;
  if (byte == token::kOn) onPending = true;
  return i;
}

std::string ListedLineText(std::span<const uint8_t> tokens, bool& onPending) {
  // The line as the listing's buffer holds it: the length byte, then the bytes.
  std::vector<int16_t> buffer;
  buffer.reserve(tokens.size() + 1);
  buffer.push_back(static_cast<int16_t>(tokens.size() & 0xFF));
  for (const uint8_t byte : tokens) buffer.push_back(byte);
  const int length = static_cast<int>(tokens.size() & 0xFF);
  std::string line;
  for (int i = 1; i <= length; ++i) {
    i = ListToken(ListedTokenTexts(), buffer, 0, i, length, onPending, line);
  }
  return line;
}

}  // namespace tavlin
