/*
 * Checks the table between code page 437 bytes and UTF-8 glyphs in both directions: chosen glyphs
 * by eye, then all 256 bytes by decoding each glyph and mapping it back, and last code points that
 * have no byte.
 */
#include "platform/screen/cp437.h"

#include <gtest/gtest.h>

namespace {

using platform::Cp437FromCodePoint;
using platform::Cp437Glyph;

TEST(Cp437, GlyphsOfTheScreensCharacters) {
  struct Case {
    uint8_t byte;
    const char* utf8;
  };
  const Case cases[] = {
      {0, " "},   {1, "☺"},   {3, "♥"},   {4, "♦"},   {5, "♣"},   {6, "♠"},
      {7, "•"},   {10, "◙"},  {13, "♪"},  {27, "←"},  {31, "▼"},  {'A', "A"},
      {127, "⌂"}, {128, "Ç"}, {130, "é"}, {176, "░"}, {177, "▒"}, {178, "▓"},
      {179, "│"}, {191, "┐"}, {192, "└"}, {196, "─"}, {217, "┘"}, {218, "┌"},
      {219, "█"}, {223, "▀"}, {224, "α"}, {225, "ß"}, {254, "■"}, {255, " "},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437Glyph(c.byte), c.utf8) << int(c.byte);
}

// Every glyph is a single well-formed UTF-8 character that is not a control code, and its code
// point leads back to its byte.
TEST(Cp437, EveryGlyphIsOnePrintableCharacterThatMapsBack) {
  for (int i = 0; i < 256; ++i) {
    std::string_view g = Cp437Glyph(static_cast<uint8_t>(i));
    ASSERT_FALSE(g.empty()) << i;
    // Plain char may be signed, which would make the comparisons with 0x80 and above fail.
    auto u = [&](size_t k) { return static_cast<unsigned char>(g[k]); };
    // The lead byte tells the length: 0xC3 gives 2, 0xE2 gives 3.
    size_t length = u(0) < 0x80 ? 1 : u(0) >= 0xF0 ? 4 : u(0) >= 0xE0 ? 3 : 2;
    ASSERT_EQ(g.size(), length) << i;
    // For é, bytes C3 A9: 3 << 6 | 0x29 is 0xE9.
    char32_t cp = length == 1   ? u(0)
                  : length == 2 ? (u(0) & 0x1F) << 6 | (u(1) & 0x3F)
                                : (u(0) & 0x0F) << 12 | (u(1) & 0x3F) << 6 | (u(2) & 0x3F);
    EXPECT_GE(cp, 0x20u) << i;
    EXPECT_FALSE(cp >= 0x7F && cp < 0xA0) << i;
    // Both are drawn as blanks, so they are left out of the way back.
    if (i != 0 && i != 255) {
      EXPECT_EQ(Cp437FromCodePoint(cp), i) << i;
    }
  }
}

TEST(Cp437, CodePointsWithoutAByte) {
  EXPECT_EQ(Cp437FromCodePoint(0xA0), 255);
  EXPECT_EQ(Cp437FromCodePoint(U'é'), 130);
  EXPECT_EQ(Cp437FromCodePoint(U'€'), std::nullopt);
  EXPECT_EQ(Cp437FromCodePoint(U'ő'), std::nullopt);
  EXPECT_EQ(Cp437FromCodePoint(0x1F600), std::nullopt);
}

}  // namespace
