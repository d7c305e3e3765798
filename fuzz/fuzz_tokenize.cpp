// Any bytes as program text, tokenised. Each step checks what must hold for
// every text: errors name a place; a program has ascending numbers and lines
// of at most 254 token bytes with their end mark; its image reads back to its
// lines; and its listing, read as a listing, is at a fixed point: the listing
// of what it reads tokenises back to the same bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "basic/ListedLine.h"
#include "basic/ProgramImage.h"
#include "basic/Tokenizer.h"

namespace {

using namespace tavlin;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// The text the listing writes: each line's number, a blank and its tokens.
std::string Listing(const std::vector<ProgramLine>& lines) {
  std::string text;
  bool onPending = false;
  for (const ProgramLine& line : lines) {
    text += std::to_string(line.m_number) + " " + ListedLineText(line.m_tokens, onPending) + "\r\n";
  }
  return text;
}

bool SameLines(const std::vector<ProgramLine>& a, const std::vector<ProgramLine>& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (a[k].m_number != b[k].m_number || a[k].m_tokens != b[k].m_tokens) return false;
  }
  return true;
}

void RequireClearErrors(const TokenizedProgram& program) {
  Require(!program.m_errors.empty() && program.m_lines.empty());
  for (const TokenizeNote& note : program.m_errors) {
    Require(!note.m_message.empty() && note.m_textLine >= 1 && note.m_column >= 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TokenizedProgram program = TokenizeProgram(text);
  if (!program.Ok()) {
    RequireClearErrors(program);
    return 0;
  }
  int previous = 0;
  for (const ProgramLine& line : program.m_lines) {
    Require(line.m_number > previous && line.m_number <= kLastLineNumber);
    Require(!line.m_tokens.empty() && line.m_tokens.size() <= kMaxLineTokens + 1u);
    Require(line.m_tokens.back() == 0);
    previous = line.m_number;
  }

  // The image holds the lines (the table lists them from the highest number).
  const ProgramBuild built = BuildProgram(program.m_lines, ProgramForm::kImage, 0xFFFF, false);
  if (built.m_outcome) {
    const ReadProgram read = ReadProgramImage(built.m_image);
    Require(read.m_outcome.IsOk() && read.m_checked && SameLines(read.m_lines, program.m_lines));
  }

  const TokenizeOptions asListing{TextStyle::kListing, program.m_extended};
  const TokenizedProgram once = TokenizeProgram(Listing(program.m_lines), asListing);
  if (!once.Ok()) {
    RequireClearErrors(once);  // line numbers the listing glues together, say
    return 0;
  }
  const TokenizedProgram twice = TokenizeProgram(Listing(once.m_lines), asListing);
  Require(twice.Ok() && SameLines(twice.m_lines, once.m_lines));
  return 0;
}
