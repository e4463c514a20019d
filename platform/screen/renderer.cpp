// The text screen drawn on an ANSI terminal.
#include "platform/screen/renderer.h"

#include <algorithm>

#include "platform/screen/cp437.h"
#include "platform/screen/escapes.h"

namespace platform {

namespace {

// The PC's colour order in ANSI's: the PC has blue in bit 0, ANSI red. The table that takes
// ANSI's colours to the PC's is its own inverse, so it does.
constexpr const std::array<uint8_t, 8>& kPcToAnsi = kAnsiToPc;

void AppendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

// Whether the cursor shows: on a VGA a shape whose first scan line lies below its last, or
// that has the BIOS's cursor-off bit (20h) in its first line, shows no cursor at all; programs
// hide the cursor that way.
bool CursorShows(const TextScreen& screen) {
  return screen.CursorVisible() && (screen.CursorStart() & 0x20) == 0 &&
         screen.CursorStart() <= screen.CursorEnd();
}

void AppendCup(std::string& out, int column, int row) {
  out += "\x1b[";
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, column);
  out += 'H';
}

}  // namespace

std::string AttrSgr(uint8_t attr) {
  std::string out = "\x1b[0;";
  if (Blinks(attr)) out += "5;";
  uint8_t fore = Foreground(attr);
  AppendNumber(out, ((fore & 8) ? 90 : 30) + kPcToAnsi[fore & 7]);
  out += ';';
  AppendNumber(out, 40 + kPcToAnsi[Background(attr)]);
  out += 'm';
  return out;
}

void ScreenRenderer::SetTerminalSize(int columns, int rows) {
  if (columns == termColumns_ && rows == termRows_) return;
  termColumns_ = columns;
  termRows_ = rows;
  full_ = true;
}

std::string ScreenRenderer::Frame(const TextScreen& screen) {
  std::string out;
  const int rows = screen.Rows();
  bool full = full_ || rows != shownRows_;
  if (full) {
    shown_.assign(static_cast<size_t>(kColumns * rows), kDefaultCell);
    shownRows_ = rows;
    out += "\x1b[0m\x1b[2J";
  }
  const int lastRow = std::min(rows, termRows_);
  const int lastColumn = std::min(kColumns, termColumns_);
  int lastAttr = -1;  // the SGR in force is unknown until the first cell sets it
  bool drew = false;
  for (int row = 1; row <= lastRow; ++row) {
    bool follows = false;  // the terminal's cursor stands right after the last cell drawn
    for (int column = 1; column <= lastColumn; ++column) {
      Cell cell = screen.At(column, row);
      Cell& shown = shown_[static_cast<size_t>((row - 1) * kColumns + (column - 1))];
      if (!full && cell == shown) {
        follows = false;
        continue;
      }
      if (!follows) AppendCup(out, column, row);
      if (cell.attr != lastAttr) {
        out += AttrSgr(cell.attr);
        lastAttr = cell.attr;
      }
      out += Cp437Glyph(cell.ch);
      shown = cell;
      follows = true;
      drew = true;
    }
  }
  const int column = screen.CursorColumn(), row = screen.CursorRow();
  if (drew || full || column != cursorColumn_ || row != cursorRow_) {
    if (column <= termColumns_ && row <= termRows_) AppendCup(out, column, row);
    cursorColumn_ = column;
    cursorRow_ = row;
  }
  if (full || CursorShows(screen) != cursorVisible_) {
    cursorVisible_ = CursorShows(screen);
    out += cursorVisible_ ? "\x1b[?25h" : "\x1b[?25l";
  }
  full_ = false;
  return out;
}

std::string ScreenRenderer::Leftover() const {
  std::string out;
  size_t keep = 0;  // the length of out up to its last row with text
  int lastRow = std::min(shownRows_, std::max(cursorRow_, 1));
  for (int row = 1; row <= lastRow && !shown_.empty(); ++row) {
    int end = kColumns;
    while (end > 0 && (shown_[(row - 1) * kColumns + end - 1].ch == ' ' ||
                       shown_[(row - 1) * kColumns + end - 1].ch == 0))
      --end;
    for (int col = 1; col <= end; ++col)
      out += Cp437Glyph(shown_[(row - 1) * kColumns + col - 1].ch);
    if (end > 0) keep = out.size() + 2;
    out += "\r\n";
  }
  out.resize(keep);
  return out;
}

}  // namespace platform
