#pragma once
// How the listing writes the tokens of a program line as text: keywords by
// their texts in TokenTable, strings and line numbers by their own rules,
// plain characters as they are. The listing writes with it, and the tokeniser
// uses it to tell whether a text is such a listing.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "basic/TokenTable.h"

namespace tavlin {

using TokenTexts = std::array<std::string_view, kTokenCount>;

// Fills the token texts from TokenTable; later entries win.
void LoadTokenTexts(TokenTexts& texts);

// The texts as loaded, made once.
const TokenTexts& ListedTokenTexts();

// Renders the byte at index `i` (1..length) of the program line whose length
// byte sits at position `p` of `buffer`, appending to `line`; a position
// outside the buffer reads 0. Strings and line numbers consume the bytes after
// their token; the result is the index of the last byte used. `onPending` says
// that an "ON " was written and no GOTO, GOSUB or line number since; it lasts
// from one line to the next.
int ListToken(const TokenTexts& texts, std::span<const int16_t> buffer, int p, int i, int length,
              bool& onPending, std::string& line);

// The text the listing writes after a line's number and its blank for the
// line's stored bytes (those after its length byte, the end mark included).
std::string ListedLineText(std::span<const uint8_t> tokens, bool& onPending);

}  // namespace tavlin
