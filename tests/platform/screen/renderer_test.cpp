#include "platform/screen/renderer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::Cell;
using platform::ScreenRenderer;
using platform::TextScreen;

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The frame with its CSI sequences taken out: what the terminal would show as text.
std::string Text(const std::string& frame) {
  std::string text;
  for (size_t i = 0; i < frame.size(); ++i) {
    if (frame[i] != '\x1b') {
      text += frame[i];
      continue;
    }
    EXPECT_EQ(frame[i + 1], '[') << "an ESC that starts no CSI at " << i;
    i += 2;
    while (i < frame.size() && (frame[i] < 0x40 || frame[i] > 0x7E)) ++i;
  }
  return text;
}

class Renderer : public ::testing::Test {
 protected:
  TextScreen screen;
  ScreenRenderer renderer;
};

TEST_F(Renderer, FirstFrameDrawsEveryCellThenNothingUntilAChange) {
  screen.Set(1, 1, Cell{'T', 0x0F});
  screen.Set(80, 25, Cell{'Z', 0x07});
  std::string frame = renderer.Frame(screen);
  EXPECT_TRUE(frame.starts_with("\x1b[0m\x1b[2J\x1b[1;1H\x1b[0;97;40mT\x1b[0;37;40m "));
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(Count(frame, "\x1b[" + std::to_string(row) + ";1H"), row == 1 ? 2 : 1) << row;
  std::string text = Text(frame);
  EXPECT_EQ(text.size(), 80u * 25);
  EXPECT_EQ(text.front(), 'T');
  EXPECT_EQ(text.back(), 'Z');
  EXPECT_TRUE(frame.ends_with("\x1b[1;1H\x1b[?25h"));  // cursor home, shown

  EXPECT_EQ(renderer.Frame(screen), "");
}

TEST_F(Renderer, ChangingOneCellDrawsJustThatCellInItsColours) {
  renderer.Frame(screen);
  screen.Set(40, 12, Cell{219, 0x1E});  // yellow on blue
  EXPECT_EQ(renderer.Frame(screen), "\x1b[12;40H\x1b[0;93;44m█\x1b[1;1H");
  // Neighbouring changes in one row share the position and the colour.
  screen.Set(10, 3, Cell{'a', 0x07});
  screen.Set(11, 3, Cell{'b', 0x07});
  screen.Set(12, 3, Cell{'c', 0x47});
  screen.Set(70, 3, Cell{'d', 0x47});
  EXPECT_EQ(renderer.Frame(screen), "\x1b[3;10H\x1b[0;37;40mab\x1b[0;37;41mc\x1b[3;70Hd\x1b[1;1H");
}

TEST_F(Renderer, CursorMovesAndVisibilityAlone) {
  renderer.Frame(screen);
  screen.SetCursor(5, 7);
  EXPECT_EQ(renderer.Frame(screen), "\x1b[7;5H");
  screen.SetCursorVisible(false);
  EXPECT_EQ(renderer.Frame(screen), "\x1b[?25l");
  screen.SetCursorVisible(true);
  EXPECT_EQ(renderer.Frame(screen), "\x1b[?25h");
  // A shape that the VGA shows as no cursor.
  for (auto [start, end] : {std::pair{14, 0}, {0x26, 7}}) {
    screen.SetCursorShape(start, end);
    EXPECT_EQ(renderer.Frame(screen), "\x1b[?25l") << start << "," << end;
    screen.SetCursorShape(6, 7);
    EXPECT_EQ(renderer.Frame(screen), "\x1b[?25h");
  }
}

TEST(AttrSgr, PcColoursInAnsiOrder) {
  const std::pair<uint8_t, const char*> cases[] = {
      {0x07, "\x1b[0;37;40m"},   {0x00, "\x1b[0;30;40m"}, {0x01, "\x1b[0;34;40m"},
      {0x02, "\x1b[0;32;40m"},   {0x03, "\x1b[0;36;40m"}, {0x04, "\x1b[0;31;40m"},
      {0x05, "\x1b[0;35;40m"},   {0x06, "\x1b[0;33;40m"}, {0x08, "\x1b[0;90;40m"},
      {0x09, "\x1b[0;94;40m"},   {0x0A, "\x1b[0;92;40m"}, {0x0B, "\x1b[0;96;40m"},
      {0x0C, "\x1b[0;91;40m"},   {0x0D, "\x1b[0;95;40m"}, {0x0E, "\x1b[0;93;40m"},
      {0x0F, "\x1b[0;97;40m"},   {0x17, "\x1b[0;37;44m"}, {0x20, "\x1b[0;30;42m"},
      {0x30, "\x1b[0;30;46m"},   {0x40, "\x1b[0;30;41m"}, {0x50, "\x1b[0;30;45m"},
      {0x60, "\x1b[0;30;43m"},   {0x70, "\x1b[0;30;47m"}, {0x8E, "\x1b[0;5;93;40m"},
      {0xCF, "\x1b[0;5;97;41m"},
  };
  for (auto [attr, sgr] : cases) EXPECT_EQ(platform::AttrSgr(attr), sgr) << int(attr);
}

// Callers' text reaches the sysop's terminal only as cells: a control code in a cell is drawn as
// its glyph, and the only ESC bytes in a frame are the renderer's own sequences.
TEST_F(Renderer, ControlCodesInCellsAreDrawnAsGlyphs) {
  renderer.Frame(screen);
  const std::string bytes = {'\x1b', '\a', '\r',   '\n',   '\x03', '\x08',
                             '\x0c', '\0', '\x7f', '\xff', '\x9b'};
  for (size_t i = 0; i < bytes.size(); ++i)
    screen.Set(static_cast<int>(i + 1), 2, Cell{static_cast<uint8_t>(bytes[i]), 0x07});
  std::string text = Text(renderer.Frame(screen));
  EXPECT_EQ(text, "←•♪◙♥◘♀ ⌂ ¢");
}

TEST_F(Renderer, FullFrameAgainAfterInvalidateResizeOrNewRowCount) {
  renderer.Frame(screen);
  renderer.Invalidate();
  EXPECT_TRUE(renderer.Frame(screen).starts_with("\x1b[0m\x1b[2J"));

  // A terminal smaller than the screen: nothing is drawn beyond it, nor the cursor put there.
  screen.Set(41, 1, Cell{'x', 0x07});
  screen.Set(1, 11, Cell{'y', 0x07});
  screen.SetCursor(50, 20);
  renderer.SetTerminalSize(40, 10);
  std::string small = renderer.Frame(screen);
  EXPECT_TRUE(small.starts_with("\x1b[0m\x1b[2J"));
  EXPECT_EQ(Text(small).size(), 40u * 10);
  EXPECT_EQ(Count(small, "H"), 10);
  EXPECT_EQ(Text(small).find_first_of("xy"), std::string::npos);

  renderer.SetTerminalSize(80, 50);
  screen.SetRows(50);
  std::string tall = renderer.Frame(screen);
  EXPECT_TRUE(tall.starts_with("\x1b[0m\x1b[2J"));
  EXPECT_EQ(Text(tall).size(), 80u * 50);
}

}  // namespace

namespace {

TEST(RendererLeftover, LastScreenAsPlainRowsUpToTheCursor) {
  platform::TextScreen screen;
  platform::ScreenRenderer renderer;
  EXPECT_EQ(renderer.Leftover(), "");  // nothing shown yet
  renderer.Frame(screen);
  EXPECT_EQ(renderer.Leftover(), "");  // a blank screen leaves nothing
  screen.SetCursor(1, 2);
  screen.Write("\xFE Done.\r\n\r\n");
  screen.Set(1, 10, {'x', 0x07});  // below the cursor: not kept
  renderer.Frame(screen);
  EXPECT_EQ(renderer.Leftover(), "\r\n\u25A0 Done.\r\n");
}

}  // namespace
