// UTF-8 as the callers' and the sysop's terminals send it: one decoder, fed a byte at a time,
// that takes only well-formed characters (no overlong form, no surrogate, nothing past U+10FFFF)
// and leaves to its user what a character or a dropped byte means there.
#pragma once
#include <cstdint>

namespace platform {

class Utf8Decoder {
 public:
  enum class Step : uint8_t {
    kMore,    // the byte begins or goes on with a character that is not whole yet
    kChar,    // the byte ends a well-formed character (or is ASCII): CodePoint() has it
    kBad,     // the byte is dropped: a stray byte, or the end of a character that is no character
    kBroken,  // the character begun is cut short and dropped; the byte itself was not taken
  };

  constexpr Step Feed(uint8_t byte) {
    if (needed_ > 0) {
      if ((byte & 0xC0) != 0x80) {
        needed_ = 0;
        return Step::kBroken;
      }
      codePoint_ = codePoint_ << 6 | (byte & 0x3F);
      if (--needed_ > 0) return Step::kMore;
      bool whole = codePoint_ >= least_ && codePoint_ <= 0x10FFFF &&
                   !(codePoint_ >= 0xD800 && codePoint_ <= 0xDFFF);
      return whole ? Step::kChar : Step::kBad;
    }
    if (byte < 0x80) {
      codePoint_ = byte;
      return Step::kChar;
    }
    if (byte >= 0xC2 && byte <= 0xDF) {
      needed_ = 1, codePoint_ = byte & 0x1F, least_ = 0x80;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      needed_ = 2, codePoint_ = byte & 0x0F, least_ = 0x800;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      needed_ = 3, codePoint_ = byte & 0x07, least_ = 0x10000;
    } else {
      return Step::kBad;  // a stray continuation byte, C0h, C1h, F5h and above
    }
    return Step::kMore;
  }

  // The character that the last kChar ended.
  constexpr char32_t CodePoint() const { return codePoint_; }
  // True while a character has begun and is not whole.
  constexpr bool Pending() const { return needed_ > 0; }
  constexpr void Reset() { needed_ = 0; }

 private:
  char32_t codePoint_ = 0;
  char32_t least_ = 0;  // the smallest code point its length may carry
  int needed_ = 0;      // continuation bytes still expected
};

}  // namespace platform
