// The local screen's own operations: the screen copy kept while the help screen or the shell has
// the screen, the cursor, plain local text and the local colours.
#include "doorlayer/localscreen.h"

#include <string>

#include "doorlayer/door.h"
#include "platform/screen/textscreen.h"

namespace door {

void SaveScreen(Door& door) {
  LocalScreen& copy = door.localScreen;
  copy.savedScreen = door.pc.screen.CopyOut();
  copy.savedCursorColumn = door.pc.screen.CursorColumn();
  copy.savedCursorRow = door.pc.screen.CursorRow();
}

void RestoreScreen(Door& door) {
  const LocalScreen& copy = door.localScreen;
  door.pc.screen.CopyIn(copy.savedScreen);
  door.pc.screen.SetCursor(copy.savedCursorColumn, copy.savedCursorRow);
}

void HideCursor(Door& door) {
  door.pc.screen.SetCursorVisible(false);
}

void ShowCursor(Door& door) {
  // An underline in the bottom two scan lines: cells are 16 lines high on the 25-row screen and
  // 8 in the tall mode.
  int height = door.pc.screen.Rows() > 25 ? 8 : 16;
  door.pc.screen.SetCursorShape(height - 2, height - 1);
  door.pc.screen.SetCursorVisible(true);
}

void ClearLocalScreen(Door& door, int bottom) {
  platform::TextScreen& screen = door.pc.screen;
  screen.SetWindow(1, 1, platform::kColumns, screen.Rows());
  screen.ClearWindow();
  screen.SetWindow(1, 1, platform::kColumns, bottom);
}

void LocalText(Door& door, std::string_view text) {
  door.pc.screen.Write(text);
}

void LocalLine(Door& door, std::string_view text) {
  door.pc.screen.Write(text);
  door.pc.screen.Write("\r\n");
}

void LocalBox(Door& door, std::string_view caption) {
  const platform::BoxGlyphs& box = platform::kSingleBox;
  const std::string bar(caption.size(), static_cast<char>(box.horizontal));
  auto glyph = [](uint8_t ch) { return std::string(1, static_cast<char>(ch)); };
  LocalLine(door, glyph(box.topLeft) + bar + glyph(box.topRight));
  LocalLine(door, glyph(box.vertical) + std::string(caption) + glyph(box.vertical));
  LocalLine(door, glyph(box.bottomLeft) + bar + glyph(box.bottomRight));
}

void ApplyLocalColors(Door& door) {
  if (!door.info.localColor) return;
  // The background table has no entry for 8; the local screen takes it as black rather than
  // as the blink bit.
  door.pc.screen.SetTextAttr(
      platform::MakeAttr(door.console.localForeColor, door.console.localBackColor & 0x07));
}

void SetLocalColors(Door& door, uint8_t fore, uint8_t back) {
  door.console.localForeColor = fore;
  door.console.localBackColor = back;
  ApplyLocalColors(door);
}

}  // namespace door
