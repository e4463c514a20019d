// Mirrors the text screen onto an ANSI terminal: the bytes that bring the terminal from the last
// frame to the screen as it is now. Only cells that changed are drawn, each positioned with CUP,
// coloured with SGR from its PC attribute and shown as its code page 437 glyph in UTF-8, never as
// a control character; then the cursor goes to its place and is shown or hidden.
#pragma once
#include <climits>
#include <string>
#include <vector>

#include "platform/screen/textscreen.h"

namespace platform {

class ScreenRenderer {
 public:
  // The terminal's size; cells beyond it are not drawn. A new size makes the next frame full.
  void SetTerminalSize(int columns, int rows);
  // The terminal's contents are unknown (first frame, after another program had it, after a
  // resize): the next frame clears it and draws every cell.
  void Invalidate() { full_ = true; }
  // The bytes of the next frame; empty when nothing has changed since the last one.
  std::string Frame(const TextScreen& screen);
  // What the last frame showed, as plain text rows up to the cursor's row (blanks at the ends
  // of rows and blank rows at the end dropped), each ended by CR LF: left on the terminal when
  // the program ends, as a DOS program's last screen stayed on the display. Empty for a blank
  // screen.
  std::string Leftover() const;

 private:
  std::vector<Cell> shown_;  // what the terminal shows, kColumns by shownRows_
  int shownRows_ = 0;
  int termColumns_ = INT_MAX, termRows_ = INT_MAX;
  bool full_ = true;
  int cursorColumn_ = 0, cursorRow_ = 0;
  bool cursorVisible_ = true;
};

// The SGR sequence for a PC attribute: ESC [ 0 ; (5 ;) foreground ; background m.
std::string AttrSgr(uint8_t attr);

}  // namespace platform
