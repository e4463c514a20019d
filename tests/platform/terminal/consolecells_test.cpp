#include "platform/terminal/consolecells.h"

#include <gtest/gtest.h>

namespace {

using platform::ConsoleFrame;
using platform::TextScreen;

TEST(ConsoleCells, GlyphsAndAttributes) {
  struct {
    uint8_t byte;
    char16_t ch;
  } glyphs[] = {{'A', u'A'},     {0x01, u'\u263a'}, {0x03, u'\u2665'}, {0x82, u'\u00e9'},
                {0xB0, u'\u2591'}, {0xC4, u'\u2500'}, {0xDA, u'\u250c'}, {0xFE, u'\u25a0'},
                {0x00, u' '},     {0xFF, u' '}};
  for (const auto& g : glyphs) EXPECT_EQ(platform::Cp437Utf16(g.byte), g.ch) << int(g.byte);
  EXPECT_EQ(platform::ConsoleAttr(0x1E), 0x1E);  // yellow on blue: the same bits
  EXPECT_EQ(platform::ConsoleAttr(0x8C), 0x0C);  // blinking light red: shown steady
}

TEST(ConsoleCells, OnlyChangedRowsAreWritten) {
  TextScreen screen;
  ConsoleFrame frame;
  ConsoleFrame::Band band = frame.Update(screen);
  EXPECT_EQ(band.first, 1);  // the first frame is whole
  EXPECT_EQ(band.last, 25);
  EXPECT_TRUE(frame.Update(screen).Empty());

  screen.Set(5, 3, {'x', 0x07});
  screen.Set(1, 9, {' ', 0x70});  // a change of colour alone counts
  band = frame.Update(screen);
  EXPECT_EQ(band.first, 3);
  EXPECT_EQ(band.last, 9);
  EXPECT_EQ(frame.Cells()[2 * 80 + 4].ch, u'x');
  EXPECT_EQ(frame.Cells()[8 * 80].attr, 0x70);

  frame.Invalidate();
  band = frame.Update(screen);
  EXPECT_EQ(band.first, 1);
  EXPECT_EQ(band.last, 25);

  screen.SetRows(50);
  band = frame.Update(screen);
  EXPECT_EQ(frame.Rows(), 50);
  EXPECT_EQ(band.last, 50);
}

TEST(ConsoleCells, LeftoverIsTheTextUpToTheCursorRow) {
  TextScreen screen;
  ConsoleFrame frame;
  frame.Update(screen);
  EXPECT_EQ(frame.Leftover(), u"");  // a blank screen leaves nothing
  screen.Write("Carrier\r\n\r\n  Dropped \xDA  ");
  screen.SetCursor(1, 5);
  screen.Set(1, 7, {'z', 0x07});  // below the cursor: not left
  frame.Update(screen);
  EXPECT_EQ(frame.Leftover(), u"Carrier\r\n\r\n  Dropped \u250c\r\n");
}

}  // namespace
