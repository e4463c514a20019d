// The cells of video memory and the BIOS teletype operations over them.
#include "platform/screen/textscreen.h"

#include <algorithm>

namespace platform {

namespace {

// Both ends matter: CopyOut and CopyIn index the first 2000 cells unchecked, so fewer than 25 rows
// would run them past the vector. A request for 10 gives 25, one for 60 gives 50.
int ValidRows(int rows) {
  return std::clamp(rows, 25, kMaxRows);
}

}  // namespace

TextScreen::TextScreen(int rows) {
  Reset(rows);
}

// The text attribute, the cursor's visibility and shape, and the bell hook survive a reset; cells,
// window and cursor position do not.
void TextScreen::Reset(int rows) {
  rows_ = ValidRows(rows);
  cells_.assign(static_cast<size_t>(kColumns * rows_), kDefaultCell);
  winLeft_ = 1;
  winTop_ = 1;
  winRight_ = kColumns;
  winBottom_ = rows_;
  curCol_ = 1;
  curRow_ = 1;
  changed_ = true;
}

void TextScreen::SetRows(int rows) {
  Reset(rows);
}

// Unchecked, so callers must keep the position on the screen. Rows lie one after another: column
// 80 of row 25 is index 24 * 80 + 79 = 1999.
Cell& TextScreen::CellAt(int column, int row) {
  return cells_[static_cast<size_t>((row - 1) * kColumns + (column - 1))];
}

Cell TextScreen::At(int column, int row) const {
  if (column < 1 || column > kColumns || row < 1 || row > rows_) return kDefaultCell;
  return cells_[static_cast<size_t>((row - 1) * kColumns + (column - 1))];
}

void TextScreen::Set(int column, int row, Cell cell) {
  if (column < 1 || column > kColumns || row < 1 || row > rows_) return;
  CellAt(column, row) = cell;
  changed_ = true;
}

void TextScreen::SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kColumns || bottom > rows_ || left > right || top > bottom)
    return;
  winLeft_ = left;
  winTop_ = top;
  winRight_ = right;
  winBottom_ = bottom;
  curCol_ = left;
  curRow_ = top;
  changed_ = true;
}

void TextScreen::SetCursor(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > rows_) return;
  curCol_ = column;
  curRow_ = row;
  changed_ = true;
}

void TextScreen::WindowGoto(int column, int row) {
  // The limits are the window's width and height: with columns 10 to 20, column 11 is the last
  // accepted and lands on 20.
  if (column < 1 || row < 1 || column > winRight_ - winLeft_ + 1 || row > winBottom_ - winTop_ + 1)
    return;
  curCol_ = winLeft_ + column - 1;
  curRow_ = winTop_ + row - 1;
  changed_ = true;
}

void TextScreen::SetCursorVisible(bool visible) {
  cursorVisible_ = visible;
  changed_ = true;
}

void TextScreen::SetCursorShape(int start, int end) {
  cursorStart_ = start;
  cursorEnd_ = end;
  changed_ = true;
}

// Leaves changed_ to the caller, and does nothing when fromColumn is past toColumn.
void TextScreen::Fill(int row, int fromColumn, int toColumn, Cell cell) {
  for (int c = fromColumn; c <= toColumn; ++c) CellAt(c, row) = cell;
}

// Keeps the column; only CR or a wrap returns it to the left edge.
void TextScreen::LineFeed() {
  if (curRow_ < winBottom_) {
    ++curRow_;
  } else {
    ScrollUp();
  }
}

void TextScreen::WriteChar(uint8_t ch) {
  // An absolute SetCursor may have put the cursor outside the window; teletype output always
  // happens inside it.
  curCol_ = std::clamp(curCol_, winLeft_, winRight_);
  curRow_ = std::clamp(curRow_, winTop_, winBottom_);
  // Raised ahead of the switch because several cases return early.
  changed_ = true;
  switch (ch) {
    case '\r':
      curCol_ = winLeft_;
      return;
    case '\n':
      LineFeed();
      return;
    case '\b':
      // As the BIOS did: the cursor steps back, the character stays.
      if (curCol_ > winLeft_) --curCol_;
      return;
    case 7:
      if (bell_) bell_();
      return;
    default:
      CellAt(curCol_, curRow_) = Cell{ch, textAttr_};
      // The cursor wraps as soon as the last column is written, so filling the window's last
      // row to its edge scrolls the window.
      if (++curCol_ > winRight_) {
        curCol_ = winLeft_;
        LineFeed();
      }
  }
}

void TextScreen::Write(std::string_view text) {
  for (char c : text) WriteChar(static_cast<uint8_t>(c));
}

void TextScreen::ClearWindow() {
  for (int r = winTop_; r <= winBottom_; ++r) Fill(r, winLeft_, winRight_, Cell{' ', textAttr_});
  curCol_ = winLeft_;
  curRow_ = winTop_;
  changed_ = true;
}

void TextScreen::ClearToEndOfLine() {
  // SetCursor may have left the cursor outside the window. Above or below it nothing is cleared;
  // left of it clearing starts at the window's edge; right of it Fill gets an empty range.
  if (curRow_ < winTop_ || curRow_ > winBottom_) return;
  Fill(curRow_, std::max(curCol_, winLeft_), winRight_, Cell{' ', textAttr_});
  changed_ = true;
}

void TextScreen::ScrollUp() {
  // Top to bottom, so each row is read before it is overwritten. A window of one row skips the
  // loop and is just blanked.
  for (int r = winTop_; r < winBottom_; ++r)
    for (int c = winLeft_; c <= winRight_; ++c) CellAt(c, r) = CellAt(c, r + 1);
  Fill(winBottom_, winLeft_, winRight_, Cell{' ', textAttr_});
  changed_ = true;
}

std::array<uint8_t, kScreenBytes> TextScreen::CopyOut() const {
  std::array<uint8_t, kScreenBytes> bytes{};
  for (size_t i = 0; i < kScreenBytes / 2; ++i) {
    bytes[2 * i] = cells_[i].ch;
    bytes[2 * i + 1] = cells_[i].attr;
  }
  return bytes;
}

void TextScreen::CopyIn(const std::array<uint8_t, kScreenBytes>& bytes) {
  // Rows below the 25th keep their cells, and the cursor and window stay where they were.
  for (size_t i = 0; i < kScreenBytes / 2; ++i) cells_[i] = Cell{bytes[2 * i], bytes[2 * i + 1]};
  changed_ = true;
}

std::string TextScreen::RowText(int row) const {
  std::string text;
  if (row < 1 || row > rows_) return text;
  // The bytes stay in code page 437, not UTF-8, and trailing blanks are kept, so a valid row
  // always gives 80 characters.
  for (int c = 1; c <= kColumns; ++c) text += static_cast<char>(At(c, row).ch);
  return text;
}

}  // namespace platform
