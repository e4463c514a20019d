// A node's frames read back into a text screen, for a display that takes cells rather than
// escape sequences: the Windows console, where a monitor shows a node's screen. It reads what
// the screen renderer writes (renderer.h) and what mfmonitor adds for its own line:
//
//   text         UTF-8, each character as its code page 437 byte (one it lacks as '?'), at the
//                cursor in the colour in force; past column 80 it goes on at the next row
//   CR LF BEL    to column 1; a row down (the screen scrolls at the bottom); counted as bells
//   ESC [ r;c H  the cursor to row r, column c (1 when left out)
//   ESC [ ... m  colours: 0, 1 bright, 5 blink, 7 reversed, 22, 25, 27, 30-37, 39, 40-47, 49,
//                90-97, 100-107
//   ESC [ n J    clearing: 0 from the cursor, 1 up to it, 2 all; ESC [ n K the same in the row
//   ESC [ ? 25 h / l   the cursor shown or hidden
//   ESC 7, ESC 8 the cursor's place and colours kept, and given back
//
// Anything else is read and skipped. A sequence or character cut between two calls waits for
// the rest. Pure: tested anywhere, used by the Windows terminal.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen/escapes.h"
#include "platform/screen/textscreen.h"
#include "platform/screen/utf8.h"

namespace platform {

class FrameScreen {
 public:
  explicit FrameScreen(int rows = 25) : screen_(rows) {}

  // Takes the bytes into the screen.
  void Feed(std::string_view bytes);
  const TextScreen& Screen() const { return screen_; }
  // The bells read since last asked.
  int TakeBells();

 private:
  // Longer parameters than any frame holds are not kept.
  static constexpr size_t kLongestParams = 32;

  void Take(uint8_t byte);
  void Text(uint8_t ch);
  void Control(char final);
  void Colours();
  void Erase(int fromColumn, int fromRow, int toColumn, int toRow);
  void LineFeed();
  uint8_t Attr() const;

  TextScreen screen_;
  // ESC [ and the parameters kept.
  EscapeTokenizer tokens_{{.osc = false, .longest = 2 + kLongestParams}};
  Utf8Decoder utf8_;
  bool pendingWrap_ = false;  // the last column was written: the next character wraps
  uint8_t fore_ = 7, back_ = 0;
  bool bold_ = false, blink_ = false, reversed_ = false;
  struct Kept {
    int column = 1, row = 1;
    uint8_t fore = 7, back = 0;
    bool bold = false, blink = false, reversed = false;
  } kept_;
  int bells_ = 0;
};

}  // namespace platform
