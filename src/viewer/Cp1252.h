#pragma once
// Windows-1252 to Unicode for display. The listing and the dump keep the FIAD's
// bytes unchanged (the text files hold them as they are); the windows show each
// byte as its Windows-1252 character.

#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/ListingState.h"

namespace tavlin {

// The Unicode code point of a Windows-1252 byte. The five codes that have no
// character (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same
// value.
char32_t Cp1252ToUnicode(uint8_t byte);

// UTF-8 text for a window. CR LF becomes a line break; every other control
// byte, and the codes without a character, show as a visible stand-in (the
// control pictures U+2400..U+2421, U+FFFD) so a line of the listing stays one
// line on the screen.
std::string Cp1252ToDisplay(std::string_view bytes);

// The listing box's text: lines 1..m_lineCount, each converted on its own and
// joined by line breaks (a string holding CR LF cannot split a program line).
std::string ListingDisplayText(const ListingState& listing);

}  // namespace tavlin
