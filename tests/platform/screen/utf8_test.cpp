#include "platform/screen/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::Utf8Decoder;

// What the decoder says of each byte: M more, C a character, B dropped, X the character before
// was cut short (the byte is fed again); each C followed by its code point in hex.
std::string Steps(const std::string& bytes) {
  Utf8Decoder decoder;
  std::string said;
  for (size_t i = 0; i < bytes.size(); ++i) {
    switch (decoder.Feed(static_cast<uint8_t>(bytes[i]))) {
      case Utf8Decoder::Step::kMore:
        said += 'M';
        break;
      case Utf8Decoder::Step::kBad:
        said += 'B';
        break;
      case Utf8Decoder::Step::kBroken:
        said += 'X';
        --i;
        break;
      case Utf8Decoder::Step::kChar: {
        char hex[16];
        snprintf(hex, sizeof hex, "C%X ", static_cast<unsigned>(decoder.CodePoint()));
        said += hex;
        break;
      }
    }
  }
  return said + (decoder.Pending() ? "..." : "");
}

TEST(Utf8Decoder, TakesOnlyWellFormedCharacters) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string said;
  } cases[] = {
      {"ASCII", "A\x1b", "C41 C1B "},
      {"two bytes", "\xC3\xA9", "MCE9 "},
      {"three bytes", "\xE2\x98\xBA", "MMC263A "},
      {"four bytes, the last code point", "\xF4\x8F\xBF\xBF", "MMMC10FFFF "},
      {"overlong in three bytes", "\xE0\x80\xAF", "MMB"},
      {"overlong in four bytes", "\xF0\x8F\xBF\xBF", "MMMB"},
      {"a surrogate", "\xED\xA0\x80", "MMB"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "MMMB"},
      {"C0h, C1h, F5h and a stray continuation byte", "\xC0\xC1\xF5\x80", "BBBB"},
      {"cut short by ASCII, which starts afresh",
       "\xE2\x98"
       "A",
       "MMXC41 "},
      {"cut short by a new character", "\xC3\xC3\xA9", "MXMCE9 "},
      {"not whole yet", "\xF0\x9F", "MM..."},
  };
  for (const Case& c : cases) EXPECT_EQ(Steps(c.bytes), c.said) << c.what;
}

}  // namespace
