/*
 * Exercises a text screen addressed from 1, column before row, whose output is confined to a
 * window. The fixture's cases write through a small window, then compare its rows as text and
 * check that the cells around it kept their filler. The remaining cases build their own screen for
 * window limits, a change of row count, the byte copy and the change flag. Window positions and
 * screen positions are separate coordinates over one shared cursor, so window cell 1,1 is screen
 * cell 10,5 in the fixture.
 */
#include "platform/screen/textscreen.h"

#include <gtest/gtest.h>

namespace {

using platform::Cell;
using platform::TextScreen;

// A 5 by 3 window at columns 10-14, rows 5-7, on a screen whose every cell outside it holds '#',
// so any write that escapes the window shows.
class SmallWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) screen.Set(c, r, Cell{'#', 0x07});
    // 1Eh differs from the 07h of the filler, so a cell's attribute tells whether window output
    // wrote it.
    screen.SetTextAttr(0x1E);
    screen.SetWindow(10, 5, 14, 7);
    screen.ClearWindow();
  }
  // The window's rows as text.
  std::string Row(int windowRow) const { return screen.RowText(4 + windowRow).substr(9, 5); }
  // Compares characters only, not attributes. ASSERT_EQ leaves this helper at the first bad cell,
  // but the calling test goes on.
  void ExpectOutsideUntouched() const {
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) {
        if (c < 10 || c > 14 || r < 5 || r > 7) {
          ASSERT_EQ(screen.At(c, r).ch, '#') << c << "," << r;
        }
      }
  }
  TextScreen screen;
};

TEST_F(SmallWindow, CarriageReturnLineFeedAndBackspace) {
  // CR goes to column 1 without erasing, so X replaces only the a and the cursor stands at column
  // 2, which the LF below then keeps.
  screen.Write("abc\rX");
  EXPECT_EQ(Row(1), "Xbc  ");
  screen.Write("\n");  // LF keeps the column
  EXPECT_EQ(screen.WindowColumn(), 2);
  EXPECT_EQ(screen.WindowRow(), 2);
  screen.Write("\r\b\bY");  // BS at the left edge stays there
  EXPECT_EQ(Row(2), "Y    ");
  screen.Write("Z\bW");  // BS moves back without erasing; the next glyph overwrites
  EXPECT_EQ(Row(2), "YW   ");
  EXPECT_EQ(screen.At(10, 5), (Cell{'X', 0x1E}));
  ExpectOutsideUntouched();
}

TEST_F(SmallWindow, WrapsAtTheRightEdgeAndScrollsOnlyTheWindow) {
  screen.Write("12345");  // the last column written: the cursor is already on the next row
  EXPECT_EQ(screen.CursorColumn(), 10);
  EXPECT_EQ(screen.CursorRow(), 6);
  // 67890 fills row 2 and 12345 fills row 3. The wrap after the final 5 has no row to go to, so
  // rows 2 and 3 move up and the first 12345 is lost.
  screen.Write("6789012345");  // fills rows 2 and 3, so the window scrolls once
  EXPECT_EQ(Row(1), "67890");
  EXPECT_EQ(Row(2), "12345");
  EXPECT_EQ(Row(3), "     ");
  EXPECT_EQ(screen.At(12, 7).attr, 0x1E);  // the new row is blank in the text attribute
  EXPECT_EQ(screen.WindowRow(), 3);
  screen.Write("\n\n\nx");  // LF on the last row scrolls too
  EXPECT_EQ(Row(1), "     ");
  EXPECT_EQ(Row(3), "x    ");
  ExpectOutsideUntouched();
}

// The bell takes no cell: a, b and the three control bytes are exactly five glyphs and fill row 1.
TEST_F(SmallWindow, BellCallsTheHookAndOtherControlCodesAreGlyphs) {
  int bells = 0;
  screen.SetBellHook([&] { ++bells; });
  screen.Write("a\ab");
  screen.WriteChar(0x01);
  screen.WriteChar(0x1B);
  screen.WriteChar(0x0C);
  EXPECT_EQ(bells, 1);
  EXPECT_EQ(Row(1), std::string("ab\x01\x1b\x0c"));
}

TEST_F(SmallWindow, GotoOutsideTheWindowLeavesTheCursor) {
  screen.WindowGoto(5, 3);
  EXPECT_EQ(screen.CursorColumn(), 14);
  EXPECT_EQ(screen.CursorRow(), 7);
  // Each pair is one step past an edge. Clamping would show: 6,1 would give screen row 5 and 1,4
  // would give column 10, so an unchanged 14,7 means the whole move was ignored.
  for (auto [c, r] : {std::pair{6, 1}, {1, 4}, {0, 1}, {1, 0}}) {
    screen.WindowGoto(c, r);
    EXPECT_EQ(screen.CursorColumn(), 14) << c << "," << r;
    EXPECT_EQ(screen.CursorRow(), 7) << c << "," << r;
  }
  screen.SetCursor(81, 1);
  screen.SetCursor(1, 26);
  EXPECT_EQ(screen.CursorColumn(), 14);
  EXPECT_EQ(screen.CursorRow(), 7);
}

TEST_F(SmallWindow, TeletypeOutputAfterAnAbsoluteMoveStaysInTheWindow) {
  // This position is on the screen, so it is not refused like 81,1, yet it lies outside the
  // window. The text must land at the window's nearest cell, column 10 of row 7.
  screen.SetCursor(1, 25);
  screen.Write("ab");
  EXPECT_EQ(Row(3), "ab   ");
  ExpectOutsideUntouched();
}

TEST_F(SmallWindow, ClearToEndOfLineStopsAtTheWindowEdge) {
  screen.Write("abcde");
  screen.Write("fghij");
  // The clear includes the cursor's own cell: from column 3 it blanks c, d and e, and leaves the
  // cursor there.
  screen.WindowGoto(3, 1);
  screen.ClearToEndOfLine();
  EXPECT_EQ(Row(1), "ab   ");
  EXPECT_EQ(Row(2), "fghij");
  EXPECT_EQ(screen.WindowColumn(), 3);
  ExpectOutsideUntouched();
}

TEST(TextScreen, RefusesAWindowOffTheScreenOrCrossed) {
  TextScreen screen;
  // Only this call is valid. The next three have a right edge of 81, a left edge beyond the right,
  // and a left edge of 0; each must leave this window as it was.
  screen.SetWindow(1, 1, 80, 24);
  screen.SetWindow(1, 1, 81, 24);
  screen.SetWindow(5, 5, 4, 10);
  screen.SetWindow(0, 1, 10, 10);
  EXPECT_EQ(screen.WindowRight(), 80);
  EXPECT_EQ(screen.WindowBottom(), 24);
  EXPECT_EQ(screen.WindowLeft(), 1);
}

TEST(TextScreen, SetRowsClearsAndResetsWindowAndCursor) {
  TextScreen screen;
  screen.SetTextAttr(0x4F);
  screen.SetWindow(1, 1, 80, 24);
  // Puts hello at the start of row 3, so the check of cell 1,3 below would find an h if the rows
  // were not cleared.
  screen.Write("\n\nhello");
  screen.SetRows(50);
  EXPECT_EQ(screen.Rows(), 50);
  EXPECT_EQ(screen.WindowBottom(), 50);
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.At(1, 3), platform::kDefaultCell);
  EXPECT_EQ(screen.At(80, 50), platform::kDefaultCell);
  screen.SetCursor(1, 50);
  EXPECT_EQ(screen.CursorRow(), 50);
}

TEST(TextScreen, CopyOutIsVideoMemoryOfTheFirst25RowsAndCopyInPutsItBack) {
  TextScreen screen(50);
  screen.Set(1, 1, Cell{'A', 0x1F});
  screen.Set(80, 1, Cell{'B', 0x82});
  screen.Set(1, 2, Cell{0xDB, 0x70});
  screen.Set(80, 25, Cell{'Z', 0x07});
  screen.Set(1, 26, Cell{'!', 0x07});
  // Each cell is two bytes, character then attribute, at ((row - 1) * 80 + column - 1) * 2. Cell
  // 80,1 is at 158, cell 1,2 at 160 and cell 80,25 at 3998.
  auto bytes = screen.CopyOut();
  EXPECT_EQ(bytes[0], 'A');
  EXPECT_EQ(bytes[1], 0x1F);
  EXPECT_EQ(bytes[158], 'B');
  EXPECT_EQ(bytes[159], 0x82);
  EXPECT_EQ(bytes[160], 0xDB);
  EXPECT_EQ(bytes[161], 0x70);
  EXPECT_EQ(bytes[3998], 'Z');

  screen.SetTextAttr(0x07);
  screen.ClearWindow();
  // Must follow ClearWindow, which raises the flag itself; otherwise the check after CopyIn would
  // prove nothing.
  screen.ClearChanged();
  screen.CopyIn(bytes);
  EXPECT_TRUE(screen.Changed());
  EXPECT_EQ(screen.At(80, 1), (Cell{'B', 0x82}));
  EXPECT_EQ(screen.At(1, 2), (Cell{0xDB, 0x70}));
  EXPECT_EQ(screen.CopyOut(), bytes);
  EXPECT_EQ(screen.At(1, 26).ch, ' ');  // row 26 is not part of the copy
}

TEST(TextScreen, EveryKindOfChangeRaisesChanged) {
  TextScreen screen;
  // The actions share one screen and run in order, each moving on from the state before: WriteChar
  // leaves the cursor at 2,1, SetCursor takes it to 3,3 and WindowGoto to 4,4. Give a new entry
  // values that differ from the current state.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"Set",
       [&] {
         screen.Set(2, 2, Cell{'x', 7});
       }},
      {"WriteChar", [&] { screen.WriteChar('a'); }},
      {"SetCursor", [&] { screen.SetCursor(3, 3); }},
      {"WindowGoto", [&] { screen.WindowGoto(4, 4); }},
      {"SetCursorVisible", [&] { screen.SetCursorVisible(false); }},
      {"SetCursorShape", [&] { screen.SetCursorShape(0, 7); }},
      {"ClearWindow", [&] { screen.ClearWindow(); }},
      {"ScrollUp", [&] { screen.ScrollUp(); }},
  };
  for (const auto& [name, change] : changes) {
    // Without this, the flag left by one action would pass the next.
    screen.ClearChanged();
    change();
    EXPECT_TRUE(screen.Changed()) << name;
  }
}

}  // namespace
