/*
 * Runs door::TextToNumber over a table of texts and the 32-bit values expected for them: decimal
 * and $-prefixed hexadecimal, signs, leading spaces and both ends of the range.
 */
#include "doorlayer/numbers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextToNumber, FollowsTheNumberRule) {
  struct Case {
    std::string text;
    int32_t value;
  };
  // Text that breaks the rule gives 0, just as a real "0" does, so the result alone cannot tell
  // the two apart. $220 is 2*256 + 2*16 = 544.
  const Case cases[] = {
      {"220", 220},
      {"$220", 544},
      {"220 ", 0},  // a trailing space is another character
      {"   220", 220},
      {"\t220", 0},  // only spaces are skipped
      {"-5", -5},
      {"+7", 7},
      {"$1F", 31},
      {"$1f", 31},
      {"-$10", -16},
      {"0", 0},
      {"", 0},
      {"   ", 0},
      {"+", 0},
      {"-", 0},
      {"$", 0},
      {"12x", 0},
      {"1 2", 0},
      {"$G", 0},
      {"+-5", 0},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", 0},
      {"-2147483649", 0},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", 0},
      {"99999999999999999999999", 0},
      {"00000000000000000000042", 42},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(door::TextToNumber(c.text), c.value) << "text '" << c.text << "'";
  }
}

}  // namespace
