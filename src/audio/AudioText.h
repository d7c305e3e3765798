#pragma once
// Numbers in the audio layer's messages, written the same whatever the
// user's locale (the GUI runs with the system's, which may use a comma).

#include <charconv>
#include <string>

namespace tavlin {

inline std::string FixedText(double value, int decimals) {
  char text[64];
  const auto end =
      std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, decimals);
  return std::string(text, end.ptr);
}

}  // namespace tavlin
