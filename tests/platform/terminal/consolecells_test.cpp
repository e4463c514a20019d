#include "platform/terminal/consolecells.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using platform::ConsoleFrame;
using platform::ConsoleWrite;
using platform::TextScreen;

// A console drawn on a Unix terminal as Wine's is (seen in the bytes it sends a tmux pane): it
// keeps the attribute it last sent, sends a foreground only when the foreground changed (7 as
// a reset of both colours), and a background only when the background changed and the
// attribute is not 07h. `shown` is the terminal's colours of each cell, 80 per row.
struct DrawnConsole {
  uint16_t sent = 0x07;   // what the console thinks the terminal has
  uint16_t colours = 0x07;  // what the terminal has
  std::vector<uint16_t> shown = std::vector<uint16_t>(25 * 80, 0x07);

  void Draw(int col, int row, uint16_t attr) {
    if ((attr & 0x0F) != (sent & 0x0F))
      colours = (attr & 0x0F) == 7 ? 0x07 : static_cast<uint16_t>((colours & 0xF0) | (attr & 0x0F));
    if ((attr & 0xF0) != (sent & 0xF0) && attr != 0x07)
      colours = static_cast<uint16_t>((colours & 0x0F) | (attr & 0xF0));
    sent = attr;
    shown[static_cast<size_t>((row - 1) * 80 + col - 1)] = colours;
  }
  void Apply(const ConsoleFrame& frame) {
    for (const ConsoleWrite& w : frame.Writes())
      for (int row = w.row; row < w.row + w.rows; ++row)
        for (int col = w.column; col < w.column + w.columns; ++col)
          Draw(col, row, w.settle ? w.attr : frame.Cells()[static_cast<size_t>((row - 1) * 80 + col - 1)].attr);
  }
  // The cells of rows first..last that the terminal shows in other colours than the frame's.
  std::vector<int> Wrong(const ConsoleFrame& frame, int first = 1, int last = 25) const {
    std::vector<int> out;
    for (int i = (first - 1) * 80; i < last * 80; ++i)
      if (shown[static_cast<size_t>(i)] != frame.Cells()[static_cast<size_t>(i)].attr) out.push_back(i);
    return out;
  }
};

// The top ten's first row: bright white on blue with light grey stars on blue among them.
void TopTenRow(TextScreen& screen) {
  for (int col = 1; col <= 79; ++col) screen.Set(col, 1, {' ', 0x1F});
  screen.Set(19, 1, {0xF9, 0x17});
  screen.Set(61, 1, {0xF9, 0x17});
  screen.Set(12, 1, {'*', 0x1E});
}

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

TEST(ConsoleCells, WritesKeepTheColoursOfAConsoleDrawnOnATerminal) {
  // The fault itself: the top ten's row written as one rectangle loses its blue from the
  // first light grey star on.
  {
    TextScreen screen;
    ConsoleFrame frame;
    TopTenRow(screen);
    frame.Update(screen);
    DrawnConsole drawn;
    for (int col = 1; col <= 80; ++col) drawn.Draw(col, 1, frame.Cells()[static_cast<size_t>(col - 1)].attr);
    EXPECT_EQ(drawn.Wrong(frame, 1, 1).size(), 61u);
  }
  // Light grey on blue after bright white on blue; 07h after light grey on blue, at the start
  // of a row and in its middle; a band that begins with such a cell; whole frames that follow
  // a terminal left in colours the console does not know.
  TextScreen screen;
  ConsoleFrame frame;
  DrawnConsole drawn;
  drawn.colours = 0x40;  // what the console drew on its own before: red, believed 07h
  TopTenRow(screen);
  screen.Set(80, 2, {'x', 0x17});
  screen.Set(5, 4, {'y', 0x17});  // 07h after it at column 6
  frame.Update(screen);
  drawn.Apply(frame);
  EXPECT_EQ(drawn.Wrong(frame), std::vector<int>{});
  EXPECT_EQ(frame.Writes()[0], (ConsoleWrite{1, 1, 1, 1, true, platform::kSettleBright}));
  EXPECT_EQ(frame.Writes()[1], (ConsoleWrite{1, 1, 1, 1, true, platform::kSettlePlain}));

  screen.Set(1, 6, {'z', 0x17});  // the band begins after the last cell written, 07h
  screen.Set(1, 7, {'w', 0x07});
  frame.Update(screen);
  drawn.Apply(frame);
  EXPECT_EQ(drawn.Wrong(frame), std::vector<int>{});

  // Random frames of the colours that make the faults, changed a few cells at a time, and a
  // whole frame now and then after the terminal was left in other colours.
  std::mt19937 random(22);
  const uint8_t colours[] = {0x07, 0x17, 0x1F, 0x1E, 0x0F, 0x70, 0x47, 0x17};
  for (int round = 0; round < 200; ++round) {
    for (int n = 0; n < 40; ++n) {
      int col = 1 + static_cast<int>(random() % 80), row = 1 + static_cast<int>(random() % 25);
      screen.Set(col, row, {'a', colours[random() % 8]});
    }
    if (round % 50 == 0) {
      frame.Invalidate();
      drawn.colours = 0x17;
      drawn.sent = 0x07;
    }
    frame.Update(screen);
    drawn.Apply(frame);
    ASSERT_EQ(drawn.Wrong(frame), std::vector<int>{}) << "round " << round;
  }
}

TEST(ConsoleCells, ABandWithoutSuchColoursIsOneWrite) {
  TextScreen screen;
  ConsoleFrame frame;
  frame.Update(screen);
  screen.Set(3, 5, {'a', 0x1E});
  screen.Set(70, 8, {'b', 0x4F});
  frame.Update(screen);
  EXPECT_EQ(frame.Writes(), std::vector<ConsoleWrite>{(ConsoleWrite{1, 5, 80, 4})});
  // Split at a misdrawn cell in the middle of a row: the rest of its row, the whole rows, the
  // start of the last row.
  screen.Set(40, 5, {'d', 0x1F});
  screen.Set(41, 5, {'c', 0x17});
  screen.Set(42, 5, {'f', 0x1E});
  screen.Set(10, 7, {'e', 0x4F});
  frame.Update(screen);
  EXPECT_EQ(frame.Writes(), (std::vector<ConsoleWrite>{{1, 5, 40, 1},
                                                      {41, 5, 1, 1, true, platform::kSettleBright},
                                                      {41, 5, 40, 1},
                                                      {1, 6, 80, 2}}));
  // A piece that ends in the middle of a row.
  for (int col = 1; col <= 80; ++col) screen.Set(col, 9, {'g', 0x1F});
  screen.Set(3, 9, {'h', 0x17});
  for (int col = 1; col <= 2; ++col) screen.Set(col, 10, {'i', 0x1F});
  for (int col = 3; col <= 4; ++col) screen.Set(col, 10, {'j', 0x17});
  screen.Set(5, 10, {'k', 0x1E});
  frame.Update(screen);
  EXPECT_EQ(frame.Writes(), (std::vector<ConsoleWrite>{{1, 9, 2, 1},
                                                      {3, 9, 1, 1, true, platform::kSettleBright},
                                                      {3, 9, 78, 1},
                                                      {1, 10, 2, 1},
                                                      {3, 10, 1, 1, true, platform::kSettleBright},
                                                      {3, 10, 78, 1}}));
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
