// The tour's programs: tokenised by the program's own tokeniser and laid out
// as the computer saves them.
#include "BasicProgram.h"

#include <cstdio>

#include "basic/ProgramImage.h"
#include "basic/Tokenizer.h"

namespace tavlin::shots {

std::vector<uint8_t> ProgramImageOf(std::string_view text) {
  const TokenizedProgram program = TokenizeProgram(text);
  for (const TokenizeNote& error : program.m_errors) {
    std::fprintf(stderr, "tavlin-screenshots: %s\n", NoteText("the tour's program", error).c_str());
  }
  if (!program.Ok()) return {};
  return BuildProgram(program.m_lines, ProgramForm::kImage, kDefaultTop, false).m_image;
}

}  // namespace tavlin::shots
