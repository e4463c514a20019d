// Placeholder: replaced by the real implementation.
#include "platform/textscreen.h"

namespace platform {

// One cell for each column of each row: 80 columns and 25 rows make 2000. The count and the
// window's bottom come from the parameter, not from rows_, so they don't depend on the order in
// which the members are declared.
TextScreen::TextScreen(int rows) : rows_(rows), cells_(kColumns * rows), winBottom_(rows) {}
void TextScreen::SetRows(int rows) { rows_ = rows; }
Cell TextScreen::At(int, int) const { return {}; }
void TextScreen::Set(int, int, Cell) {}
void TextScreen::SetWindow(int, int, int, int) {}
void TextScreen::SetCursor(int, int) {}
void TextScreen::WindowGoto(int, int) {}
void TextScreen::SetCursorShape(int, int) {}
void TextScreen::WriteChar(uint8_t) {}
void TextScreen::Write(std::string_view) {}
void TextScreen::ClearWindow() {}
void TextScreen::ClearToEndOfLine() {}
void TextScreen::ScrollUp() {}
std::array<uint8_t, kScreenBytes> TextScreen::CopyOut() const { return {}; }
void TextScreen::CopyIn(const std::array<uint8_t, kScreenBytes>&) {}
std::string TextScreen::RowText(int) const { return {}; }

}  // namespace platform
