// mfmonitor's own pieces: what of a node's frames reaches the sysop's terminal, and the list.
#include "monitor/mfmonitor.h"

#include <gtest/gtest.h>

#include <string>

#include "monitor/screenfilter.h"
#include "platform/screen/renderer.h"
#include "platform/screen/textscreen.h"

namespace {

// Checks the monitor's two text paths. Frame bytes go through a ScreenFilter, which lets drawing
// sequences, glyphs and the bell through and drops other controls, holding an unfinished sequence
// until a later Pass completes it. Node records go through FormatList, which turns them into a
// table.
TEST(ScreenFilter, PassesTheRenderersVocabularyAndNothingElse) {
  struct Case {
    const char* what;
    std::string in, out;
  };
  // Some literals are split because a hex escape takes in every hex digit after it: "\x7f"
  // followed directly by b would be read as one escape.
  const Case cases[] = {
      {"text, positions, colours, clearing, cursor",
       "\x1b[0m\x1b[2J\x1b[3;7H\x1b[0;5;93;41mA\x1b[?25l",
       "\x1b[0m\x1b[2J\x1b[3;7H\x1b[0;5;93;41mA\x1b[?25l"},
      {"glyphs in UTF-8 and the bell", "\xe2\x94\x8c\xe2\x96\x93\xc2\xab\x07",
       "\xe2\x94\x8c\xe2\x96\x93\xc2\xab\x07"},
      {"a title change", "a\x1b]2;pwned\x07z", "a]2;pwned\x07z"},
      {"a report request and a mode change", "\x1b[6n\x1b[c\x1b[?1049l\x1b[?1000h!", "!"},
      {"a character set change and a reset",
       "\x1b(0\x1b"
       "cq",
       "(0cq"},
      {"C0 controls and DEL",
       "a\r\n\b\t\x0e\x7f"
       "b",
       "ab"},
      {"C1 controls, raw and in UTF-8",
       "\x9b"
       "2J\xc2\x9b"
       "3J",
       "2J3J"},
      {"broken and overlong UTF-8",
       "\xe2\x94"
       "x\xc0\xaf\xe0\x80\xaf"
       "y",
       "xy"},
  };
  for (const Case& c : cases) {
    // A fresh filter for each case, so that no unfinished tail can run into the next one.
    mfmonitor::ScreenFilter filter;
    EXPECT_EQ(filter.Pass(c.in), c.out) << c.what;
  }
}

TEST(ScreenFilter, ASequenceCutBetweenFramesIsKept) {
  mfmonitor::ScreenFilter filter;
  EXPECT_EQ(filter.Pass("\x1b[1"), "");
  EXPECT_EQ(filter.Pass("2;4"), "");
  // The cursor move comes out whole once its H arrives, while the first two bytes of a three-byte
  // glyph are held back for the next call.
  EXPECT_EQ(filter.Pass("0H\xe2\x94"), "\x1b[12;40H");
  EXPECT_EQ(filter.Pass("\x80"), "\xe2\x94\x80");
}

// Every frame the renderer makes of a screen full of every byte in every colour passes whole.
TEST(ScreenFilter, EveryFrameOfTheRendererPassesWhole) {
  platform::TextScreen screen(25);
  // Columns and rows count from 1: i = 80 is column 1 of row 2. Both bytes wrap at 256, and as 7
  // is odd the colour byte still takes all 256 values.
  for (int i = 0; i < 80 * 25; ++i)
    screen.Set(i % 80 + 1, i / 80 + 1, {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7)});
  screen.SetCursorVisible(false);
  platform::ScreenRenderer renderer;
  std::string frame = renderer.Frame(screen);
  mfmonitor::ScreenFilter filter;
  EXPECT_EQ(filter.Pass(frame), frame);
}

TEST(FormatList, NodesInColumnsAndACallersControlCharactersAsGlyphs) {
  EXPECT_EQ(mfmonitor::FormatList({}), "No node is running in this door directory.\n");
  std::string list = mfmonitor::FormatList({
      {1, "MARY SMITH", 45, true, "UTF-8 (telnet), XTERM\x1b, 100x30"},
      {2, "A\x1b]2;x\x07 VERY LONG NAME OF THIRTY ONE PLUS", -3, true, ""},
      {12, "(not answering)", 0, false, ""},
  });
  // Names are cut at 30 glyphs, not bytes: the arrow and the bullet count as one each, so the
  // second ends at THIR. The row whose flag is false stops after its name.
  EXPECT_EQ(list,
            "Node  Caller                          Time left  Terminal\n"
            "   1  MARY SMITH                        45 min   UTF-8 (telnet), XTERM\u2190, 100x30\n"
            "   2  A\u2190]2;x\u2022 VERY LONG NAME OF THIR    -3 min\n"
            "  12  (not answering)\n");
}

}  // namespace
