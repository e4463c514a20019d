// The screen wing: pure models of what the sysop sees, touching no operating system: this text
// screen, the renderer that turns its cells into terminal output, and code page 437's glyphs. It
// uses nothing else of the platform.
//
// The local text screen as video memory: 80 columns of character and attribute bytes, 25 rows
// (or the tall mode's 43 or 50), a cursor, and a text window for BIOS-style teletype output.
//
// Positions are 1-based (column, row). WindowGoto and WindowColumn/WindowRow count from the
// window's top left corner, as a DOS console's did; everything else is absolute.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One cell: a code page 437 character and a PC attribute (background << 4 | foreground, bit 7
// blink).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};
// Code page 437's single-line box glyphs, for the boxes the door and the utilities draw.
struct BoxGlyphs {
  uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};
constexpr BoxGlyphs kSingleBox{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
constexpr uint8_t Foreground(uint8_t attr) {
  return attr & 0x0F;
}
constexpr uint8_t Background(uint8_t attr) {
  return (attr >> 4) & 0x07;
}
constexpr bool Blinks(uint8_t attr) {
  return (attr & 0x80) != 0;
}
constexpr uint8_t MakeAttr(uint8_t fore, uint8_t back) {
  return static_cast<uint8_t>(((back & 0x0F) << 4) | (fore & 0x0F));
}
constexpr Cell kDefaultCell{' ', 0x07};

constexpr int kColumns = 80;
constexpr int kMaxRows = 50;
constexpr int kScreenBytes = 4000;  // 80 x 25 cells of two bytes

class TextScreen {
 public:
  // A screen of at least 25 rows (CopyOut and CopyIn always cover 25) and at most kMaxRows.
  explicit TextScreen(int rows = 25);

  int Rows() const { return rows_; }
  // Changes the row count (the tall mode); the screen is cleared in attribute 07, the window is
  // the whole screen and the cursor is home.
  void SetRows(int rows);

  Cell At(int column, int row) const;
  void Set(int column, int row, Cell cell);

  // The text attribute used by teletype output and clearing.
  uint8_t TextAttr() const { return textAttr_; }
  void SetTextAttr(uint8_t attr) { textAttr_ = attr; }

  // The window, absolute and inclusive. Setting it homes the cursor; a window that does not lie
  // on the screen, or whose corners are crossed, is refused and nothing changes.
  void SetWindow(int left, int top, int right, int bottom);
  int WindowLeft() const { return winLeft_; }
  int WindowTop() const { return winTop_; }
  int WindowRight() const { return winRight_; }
  int WindowBottom() const { return winBottom_; }

  // Cursor, absolute; a position off the screen leaves the cursor.
  int CursorColumn() const { return curCol_; }
  int CursorRow() const { return curRow_; }
  void SetCursor(int column, int row);
  // Cursor relative to the window; a position outside the window leaves the cursor.
  void WindowGoto(int column, int row);
  int WindowColumn() const { return curCol_ - winLeft_ + 1; }
  int WindowRow() const { return curRow_ - winTop_ + 1; }

  bool CursorVisible() const { return cursorVisible_; }
  void SetCursorVisible(bool visible);
  // The cursor's shape in scan lines of the character cell.
  int CursorStart() const { return cursorStart_; }
  int CursorEnd() const { return cursorEnd_; }
  void SetCursorShape(int start, int end);

  // Teletype output at the cursor within the window: CR, LF, BS and BEL act as on a DOS console
  // (BEL calls the bell hook), every other byte is shown as its glyph; writing past the right
  // edge wraps, past the bottom scrolls the window up.
  void WriteChar(uint8_t ch);
  void Write(std::string_view text);

  // Clears the window in the text attribute and homes the cursor.
  void ClearWindow();
  // Clears from the cursor to the window's right edge, in the text attribute.
  void ClearToEndOfLine();
  // Scrolls the window's rows up by one, a blank row entering at the bottom.
  void ScrollUp();

  // The first 25 rows as 4000 bytes of video memory (character, attribute), and back.
  std::array<uint8_t, kScreenBytes> CopyOut() const;
  void CopyIn(const std::array<uint8_t, kScreenBytes>& bytes);

  // Called for each BEL written; the host makes the speaker or terminal bell sound.
  void SetBellHook(std::function<void()> hook) { bell_ = std::move(hook); }

  // Raised by every change of cells, cursor or shape; whoever mirrors the screen clears it.
  bool Changed() const { return changed_; }
  void ClearChanged() { changed_ = false; }

  // The row as text (characters only), for tests and screen captures.
  std::string RowText(int row) const;

 private:
  Cell& CellAt(int column, int row);
  void LineFeed();
  void Fill(int row, int fromColumn, int toColumn, Cell cell);
  void Reset(int rows);
  int rows_;
  std::vector<Cell> cells_;
  uint8_t textAttr_ = 0x07;
  int winLeft_ = 1, winTop_ = 1, winRight_ = kColumns, winBottom_;
  int curCol_ = 1, curRow_ = 1;
  bool cursorVisible_ = true;
  int cursorStart_ = 6, cursorEnd_ = 7;
  bool changed_ = true;
  std::function<void()> bell_;
};

}  // namespace platform
