#include "tape/ParseNumber.h"

#include <cctype>
#include <string>

namespace tavlin {

int32_t ParseNumber(std::string_view text) {
  // Only blanks are trimmed; tabs and line ends stay and stop the scan.
  size_t first = 0;
  size_t last = text.size();
  while (first < last && text[first] == ' ') ++first;
  while (last > first && text[last - 1] == ' ') --last;
  std::string upper(text.substr(first, last - first));
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  struct Prefix {
    std::string_view m_text;
    int m_radix;
  };
  static constexpr Prefix kPrefixes[] = {
      {"$", 16}, {"%", 2}, {"\\", 8}, {"&B", 2}, {"&O", 8}, {"&0", 8}, {"&H", 16}, {"0X", 16},
  };
  int radix = 10;
  size_t pos = 0;
  const std::string_view view(upper);
  for (const Prefix& prefix : kPrefixes) {
    if (view.starts_with(prefix.m_text)) {
      radix = prefix.m_radix;
      pos = prefix.m_text.size();
      break;
    }
  }

  uint32_t result = 0;  // unsigned arithmetic: the 32-bit value wraps without an overflow check
  for (; pos < upper.size(); ++pos) {
    const int code = static_cast<unsigned char>(upper[pos]);
    int digit = code - 48;
    // Letters count from 10; the seven characters ':' to '@' come out as 3..9.
    if (digit > 9) digit = code - 55;
    if (digit < 0 || digit >= radix) break;
    result = result * static_cast<uint32_t>(radix) + static_cast<uint32_t>(digit);
  }
  return static_cast<int32_t>(result);
}

}  // namespace tavlin
