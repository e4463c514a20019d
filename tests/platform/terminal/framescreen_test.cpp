#include "platform/terminal/framescreen.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/screen/renderer.h"

namespace {

using platform::Cell;
using platform::FrameScreen;
using platform::ScreenRenderer;
using platform::TextScreen;

// The cells, cursor and its visibility that differ between two screens, for a failure's message.
std::string Differences(const TextScreen& want, const TextScreen& got) {
  std::string out;
  for (int row = 1; row <= want.Rows(); ++row)
    for (int col = 1; col <= platform::kColumns; ++col)
      if (!(want.At(col, row) == got.At(col, row)))
        out += "(" + std::to_string(col) + "," + std::to_string(row) + ") ";
  if (want.CursorColumn() != got.CursorColumn() || want.CursorRow() != got.CursorRow())
    out += "cursor ";
  if (want.CursorVisible() != got.CursorVisible()) out += "visibility ";
  return out;
}

TEST(FrameScreen, ARenderersFramesGiveBackItsScreen) {
  // Frames of changing screens, full and partial, fed in pieces cut anywhere: in sequences, in
  // UTF-8 characters.
  std::mt19937 random(7);
  TextScreen screen;
  ScreenRenderer renderer;
  FrameScreen read;
  for (int round = 0; round < 300; ++round) {
    for (int n = 0; n < 30; ++n) {
      int col = 1 + static_cast<int>(random() % 80), row = 1 + static_cast<int>(random() % 25);
      screen.Set(col, row, {static_cast<uint8_t>(random() % 256), static_cast<uint8_t>(random() % 256)});
    }
    screen.SetCursor(1 + static_cast<int>(random() % 80), 1 + static_cast<int>(random() % 25));
    screen.SetCursorVisible(random() % 4 != 0);
    if (round % 60 == 0) renderer.Invalidate();
    std::string frame = renderer.Frame(screen);
    for (size_t at = 0; at < frame.size();) {
      size_t piece = 1 + random() % 40;
      read.Feed(std::string_view(frame).substr(at, piece));
      at += piece;
    }
    // 0 and 255 are drawn as spaces, as a terminal shows them.
    TextScreen want = screen;
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) {
        Cell c = want.At(col, row);
        if (c.ch == 0 || c.ch == 0xFF) want.Set(col, row, {' ', c.attr});
      }
    ASSERT_EQ(Differences(want, read.Screen()), "") << "round " << round;
  }
}

TEST(FrameScreen, TheMonitorsLineAndWhatNoFrameHolds) {
  FrameScreen read(26);
  read.Feed("\x1b[0;93;44m\x1b[3;5Hab");
  // The line below the node's screen: drawn reversed, the cursor and colours given back.
  read.Feed("\x1b" "7\x1b[26;1H\x1b[0;7m note\x1b[0m\x1b[K\x1b" "8c");
  const TextScreen& s = read.Screen();
  EXPECT_EQ(s.RowText(26).substr(0, 6), " note ");
  EXPECT_EQ(s.At(2, 26), (Cell{'n', 0x70}));
  EXPECT_EQ(s.At(6, 26), (Cell{' ', 0x07}));
  EXPECT_EQ(s.At(7, 3), (Cell{'c', 0x1E}));
  // Sequences of no frame are skipped whole; a character the code page lacks is '?'; bells
  // are counted; a title change's text is shown, its controls not acted on.
  read.Feed("\x1b[1;1H\x1b[5nX\x1b]2;t\x07\xe2\x82\xac\x07\x1b[2;1H\x1b[0;31;1mY\x1b[22mZ");
  EXPECT_EQ(s.RowText(1).substr(0, 6), "X2;t? ");
  EXPECT_EQ(read.TakeBells(), 2);
  EXPECT_EQ(read.TakeBells(), 0);
  EXPECT_EQ(s.At(1, 2), (Cell{'Y', 0x0C}));
  EXPECT_EQ(s.At(2, 2), (Cell{'Z', 0x04}));
  // Erasing in the colour in force; text past the last column goes on at the next row, and
  // past the last row scrolls.
  read.Feed("\x1b[0;37;41m\x1b[26;79H\x1b[1Kxyz");
  EXPECT_EQ(s.At(1, 25), (Cell{' ', 0x47}));
  EXPECT_EQ(s.At(79, 25), (Cell{'x', 0x47}));
  EXPECT_EQ(s.At(80, 25), (Cell{'y', 0x47}));
  EXPECT_EQ(s.At(1, 26), (Cell{'z', 0x47}));
  EXPECT_EQ(s.At(1, 1), (Cell{'Y', 0x0C}));
}

}  // namespace
