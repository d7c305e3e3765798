#pragma once
// Text with a radix prefix ("$" hex, "%" binary, "\" octal, "&B", "&O", "&0",
// "&H", "0X", none for decimal) to a 32-bit integer. There is no error result:
// the scan stops at the first character that is not a digit of the radix.

#include <cstdint>
#include <string_view>

namespace tavlin {

int32_t ParseNumber(std::string_view text);

}  // namespace tavlin
