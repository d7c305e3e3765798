#pragma once
// TI BASIC programs for the screenshot tour: program text tokenised as the
// computer stores it and laid out as the program image it saves to tape.

#include <cstdint>
#include <string_view>
#include <vector>

namespace tavlin::shots {

// The program image of the text (one program line a text line), or nothing
// when the text does not tokenise.
std::vector<uint8_t> ProgramImageOf(std::string_view text);

}  // namespace tavlin::shots
