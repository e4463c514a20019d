// The text screen as Windows console cells.
#include "platform/terminal/consolecells.h"

#include <algorithm>
#include <array>

#include "platform/screen/cp437.h"

namespace platform {

namespace {

// The UTF-8 glyphs of the code page decoded once; each is one to three bytes.
std::array<char16_t, 256> DecodeGlyphs() {
  std::array<char16_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    std::string_view g = Cp437Glyph(static_cast<uint8_t>(byte));
    auto at = [&](size_t i) { return static_cast<char16_t>(static_cast<uint8_t>(g[i]) & 0x3F); };
    auto lead = static_cast<uint8_t>(g[0]);
    char16_t ch = u' ';
    if (g.size() == 1) ch = lead;
    if (g.size() == 2) ch = static_cast<char16_t>(((lead & 0x1F) << 6) | at(1));
    if (g.size() == 3) ch = static_cast<char16_t>(((lead & 0x0F) << 12) | (at(1) << 6) | at(2));
    table[static_cast<size_t>(byte)] = ch;
  }
  return table;
}

}  // namespace

char16_t Cp437Utf16(uint8_t byte) {
  static const std::array<char16_t, 256> table = DecodeGlyphs();
  return table[byte];
}

uint16_t ConsoleAttr(uint8_t pcAttr) {
  return static_cast<uint16_t>(pcAttr & 0x7F);
}

bool TerminalMisdraws(uint16_t before, uint16_t cell) {
  const int fg = cell & 0x0F, bg = (cell >> 4) & 0x0F;
  const int fgBefore = before & 0x0F, bgBefore = (before >> 4) & 0x0F;
  // The foreground's change to 7 resets the background too, and the unchanged background is
  // not sent again.
  if (fg == 7 && fgBefore != 7 && bg == bgBefore && bg != 0) return true;
  // No foreground change, and no background is sent for 07h.
  return cell == 0x07 && fgBefore == 7 && bgBefore != 0;
}

ConsoleFrame::Band ConsoleFrame::Update(const TextScreen& screen) {
  const int rows = screen.Rows();
  if (rows != rows_) {
    rows_ = rows;
    cells_.assign(static_cast<size_t>(rows) * kColumns, ConsoleCell{});
    full_ = true;
  }
  cursorRow_ = screen.CursorRow();
  const bool whole = full_;
  Band band{rows + 1, 0};
  for (int row = 1; row <= rows; ++row) {
    bool changed = full_;
    for (int col = 1; col <= kColumns; ++col) {
      Cell cell = screen.At(col, row);
      ConsoleCell now{Cp437Utf16(cell.ch), ConsoleAttr(cell.attr)};
      ConsoleCell& kept = cells_[static_cast<size_t>((row - 1) * kColumns + col - 1)];
      if (kept == now) continue;
      kept = now;
      changed = true;
    }
    if (changed) {
      band.first = std::min(band.first, row);
      band.last = row;
    }
  }
  full_ = false;
  MakeWrites(band, whole);
  return band;
}

void ConsoleFrame::MakeWrites(Band band, bool whole) {
  writes_.clear();
  if (band.Empty()) return;
  constexpr size_t width = kColumns;
  const size_t start = static_cast<size_t>(band.first - 1) * width;
  const size_t end = static_cast<size_t>(band.last) * width;
  auto add = [&](size_t column, size_t row, size_t columns, size_t rows) {
    writes_.push_back({static_cast<int>(column) + 1, static_cast<int>(row) + 1,
                       static_cast<int>(columns), static_cast<int>(rows)});
  };
  auto settle = [&](size_t at, uint16_t attr) {
    writes_.push_back({static_cast<int>(at % width) + 1, static_cast<int>(at / width) + 1, 1,
                       1, true, attr});
  };
  // The cells from `from` up to `to` in the console's own order of drawing, row by row: the
  // rest of a first row, the whole rows, the start of a last row.
  auto cells = [&](size_t from, size_t to) {
    size_t firstRow = from / width, firstColumn = from % width;
    const size_t lastRow = (to - 1) / width, lastColumn = (to - 1) % width;
    if (firstRow == lastRow) {
      add(firstColumn, firstRow, lastColumn - firstColumn + 1, 1);
      return;
    }
    if (firstColumn > 0) add(firstColumn, firstRow++, width - firstColumn, 1);
    const size_t wholeUpTo = lastColumn == width - 1 ? lastRow + 1 : lastRow;
    if (wholeUpTo > firstRow) add(0, firstRow, width, wholeUpTo - firstRow);
    if (wholeUpTo == lastRow) add(0, lastRow, lastColumn + 1, 1);
  };
  if (whole) {
    settle(start, kSettleBright);
    settle(start, kSettlePlain);
  } else if (TerminalMisdraws(lastWritten_, cells_[start].attr)) {
    settle(start, kSettleBright);
  }
  size_t from = start;
  for (size_t i = start + 1; i < end; ++i) {
    if (!TerminalMisdraws(cells_[i - 1].attr, cells_[i].attr)) continue;
    cells(from, i);
    settle(i, kSettleBright);
    from = i;
  }
  cells(from, end);
  lastWritten_ = cells_[end - 1].attr;
}

std::u16string ConsoleFrame::Leftover() const {
  std::u16string out;
  size_t keep = 0;  // the length of out up to its last row with text
  int lastRow = std::min(rows_, std::max(cursorRow_, 1));
  for (int row = 1; row <= lastRow; ++row) {
    const ConsoleCell* first = cells_.data() + static_cast<size_t>((row - 1) * kColumns);
    int end = kColumns;
    while (end > 0 && first[end - 1].ch == u' ') --end;
    for (int col = 0; col < end; ++col) out += first[col].ch;
    if (end > 0) keep = out.size() + 2;
    out += u"\r\n";
  }
  out.resize(keep);
  return out;
}

}  // namespace platform
