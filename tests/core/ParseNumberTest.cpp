// ParseNumber: radix prefixes, the digit rule, wrap-around.
#include <gtest/gtest.h>

#include "tape/ParseNumber.h"

namespace tavlin {
namespace {

TEST(ParseNumber, Table) {
  struct Case {
    const char* m_text;
    int32_t m_expected;
  };
  const Case cases[] = {
      {"%11111111", 255}, {"%00000000", 0},  {"%10000000", 128}, {"$C0", 192}, {"$c0", 192},
      {"$7", 7},          {" $1F ", 31},     {"&H1F", 31},       {"0x1F", 31}, {"0X1F", 31},
      {"&B101", 5},       {"&b101", 5},      {"&O17", 15},       {"&o17", 15}, {"&017", 15},
      {"\\17", 15},       {"123", 123},      {"12 34", 12},  // the blank stops the scan
      {"1A", 1},          {"$", 0},          {"%", 0},           {"&H", 0},    {"", 0},
      {"-5", 0},                                          // no sign
      {"%102", 2},        {"$FG", 15},       {"1:", 13},  // ':' is the digit 3
      {"1@", 19},         {"4294967296", 0},              // wraps
      {"4294967295", -1}, {"\t5", 0},                     // tabs are not trimmed
      {"  %1  ", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseNumber(c.m_text), c.m_expected) << '"' << c.m_text << '"';
}

}  // namespace
}  // namespace tavlin
