// The text screen as Windows console cells: each cell's code page 437 glyph as one UTF-16 unit
// and its PC attribute as a console attribute, and the band of rows that changed since the
// cells were last written, so that a frame is one write of only those rows. Pure, so that it is
// tested anywhere; the console's writes are the terminal's (terminal_win32.cpp).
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

class ConsoleFrame {
 public:
  // The rows to write, 1-based and inclusive; empty when first > last.
  struct Band {
    int first = 1, last = 0;
    bool Empty() const { return first > last; }
  };
  // Takes the screen's cells and tells which rows differ from those taken last (all of them
  // after Invalidate or a change of the row count).
  Band Update(const TextScreen& screen);
  void Invalidate() { full_ = true; }
  int Rows() const { return rows_; }
  // The cells taken last, 80 per row.
  const std::vector<ConsoleCell>& Cells() const { return cells_; }
  // The last frame as plain text rows up to the cursor's row, as the terminal leaves it when
  // the program ends (ScreenRenderer::Leftover): blanks at the ends of rows and blank rows at
  // the end dropped, each row ended by CR LF; UTF-16.
  std::u16string Leftover() const;

 private:
  std::vector<ConsoleCell> cells_;
  int rows_ = 0;
  int cursorRow_ = 1;
  bool full_ = true;
};

}  // namespace platform
