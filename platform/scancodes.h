// The PC keyboard's scan codes, as the BIOS gives them after a 0 for an extended key: the
// function keys, the cursor and editing keys, and ALT with a letter, which gives the scan code
// of the letter's key.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/ascii.h"

namespace platform::scan {

constexpr uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65, kF8 = 66,
                  kF9 = 67, kF10 = 68;
constexpr uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79, kDown = 80,
                  kPgDn = 81, kIns = 82, kDel = 83;

// The letter keys row by row, each row's scan codes running on from its first.
struct LetterRow {
  std::string_view letters;
  uint8_t first;
};
constexpr LetterRow kLetterRows[] = {
    {"QWERTYUIOP", 0x10},  // top row, 10h-19h
    {"ASDFGHJKL", 0x1E},   // home row, 1Eh-26h
    {"ZXCVBNM", 0x2C},     // bottom row, 2Ch-32h
};

// The scan code of ALT with a letter, either case; 0 for anything else.
constexpr uint8_t OfAltLetter(char ch) {
  ch = UpperCase(ch);
  for (const LetterRow& row : kLetterRows) {
    size_t at = row.letters.find(ch);
    if (at != std::string_view::npos) return static_cast<uint8_t>(row.first + at);
  }
  return 0;
}

// The capital letter whose key has this scan code; 0 for a code of no letter key.
constexpr char LetterOf(uint8_t code) {
  for (const LetterRow& row : kLetterRows) {
    if (code >= row.first && code < row.first + row.letters.size())
      return row.letters[code - row.first];
  }
  return 0;
}

}  // namespace platform::scan
