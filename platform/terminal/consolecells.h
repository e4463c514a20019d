// The text screen as Windows console cells: each cell's code page 437 glyph as one UTF-16 unit
// and its PC attribute as a console attribute, the band of rows that changed since the cells
// were last written, and the writes that put that band into the console, so that a frame is
// one write of only those rows (a few more where a console on a Unix terminal would misdraw
// its colours, see Writes). Pure, so that it is tested anywhere; the console's writes are the
// terminal's (terminal.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen/textscreen.h"

namespace platform {

// A console cell as the console's cell records hold it.
struct ConsoleCell {
  char16_t ch = u' ';
  uint16_t attr = 0x07;
  bool operator==(const ConsoleCell&) const = default;
};

// The glyph of a code page 437 byte as UTF-16 (every one lies in the basic plane). 0 and 255
// are a plain space, as on the terminal.
char16_t Cp437Utf16(uint8_t byte);

// The console's colour bits are the PC's (blue 1, green 2, red 4, bright 8; the background
// shifted by 4); the console cannot blink, and its bit 7 would make the background bright, so
// a blinking cell is shown steady.
uint16_t ConsoleAttr(uint8_t pcAttr);

// One write of cells into the console: the rectangle of `columns` by `rows` cells whose top
// left cell is (`column`, `row`), 1-based, taken from the frame's cells. A settling write is the
// single cell there written in `attr` instead of its own colour; the write after it covers it.
struct ConsoleWrite {
  int column = 1, row = 1, columns = 0, rows = 0;
  bool settle = false;
  uint16_t attr = 0;  // a settling write's colour
  bool operator==(const ConsoleWrite&) const = default;
};

// Whether a console drawn on a Unix terminal (Wine's) shows `cell` in the wrong colours when it
// draws it right after a cell of colour `before`. Such a console sends the terminal a colour
// change only for the half of the attribute that changed, and makes a change of the
// foreground to 7 a reset of all colours ("ESC[m") without sending the background again; and
// it sends no background at all for the attribute 07h. So light grey on a colour after another
// foreground on the same colour loses its background, and 07h after light grey on a colour
// keeps that colour.
bool TerminalMisdraws(uint16_t before, uint16_t cell);

// The colours of the settling writes: 0Fh after any cell is sent as both halves or none (the
// terminal then shows 0Fh whatever it showed); 07h after it is sent as a reset, which leaves
// the terminal at 07h whatever the console thought it showed. After either, every cell is
// drawn right.
inline constexpr uint16_t kSettleBright = 0x0F;
inline constexpr uint16_t kSettlePlain = 0x07;

class ConsoleFrame {
 public:
  // The rows to write, 1-based and inclusive; empty when first > last.
  struct Band {
    int first = 1, last = 0;
    bool Empty() const { return first > last; }
  };
  // Takes the screen's cells and tells which rows differ from those taken last (all of them
  // after Invalidate or a change of the row count), and makes the writes of that band.
  Band Update(const TextScreen& screen);
  void Invalidate() { full_ = true; }
  int Rows() const { return rows_; }
  // The cells taken last, 80 per row.
  const std::vector<ConsoleCell>& Cells() const { return cells_; }
  // The writes of the band that Update gave, in order: the band as one rectangle, split where
  // a cell would be misdrawn after the one before it (TerminalMisdraws), with a settling write
  // of that cell first. A whole frame, which follows whatever the console drew on its own (a
  // new buffer made active, a new size), begins with both settling writes; a band begins with
  // one when its first cell would be misdrawn after the last cell written before. Windows
  // draws the cells as they are written: there the settling writes are covered before they
  // are seen, and the way costs a call or two per misdrawn cell, which the door's screens
  // have few of.
  const std::vector<ConsoleWrite>& Writes() const { return writes_; }
  // The last frame as plain text rows up to the cursor's row, as the terminal leaves it when
  // the program ends (ScreenRenderer::Leftover): blanks at the ends of rows and blank rows at
  // the end dropped, each row ended by CR LF; UTF-16.
  std::u16string Leftover() const;

 private:
  void MakeWrites(Band band, bool whole);

  std::vector<ConsoleCell> cells_;
  std::vector<ConsoleWrite> writes_;
  uint16_t lastWritten_ = 0x07;  // the colour of the last cell written
  int rows_ = 0;
  int cursorRow_ = 1;
  bool full_ = true;
};

}  // namespace platform
