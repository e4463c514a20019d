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

ConsoleFrame::Band ConsoleFrame::Update(const TextScreen& screen) {
  const int rows = screen.Rows();
  if (rows != rows_) {
    rows_ = rows;
    cells_.assign(static_cast<size_t>(rows) * kColumns, ConsoleCell{});
    full_ = true;
  }
  cursorRow_ = screen.CursorRow();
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
  return band;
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
