// The local screen's own operations: the 4000-byte copy with its cursor, the cursor's shape and
// visibility, plain text written on it alone, and its colours. None of it reaches the caller.
// Its record, LocalScreen, is in records.h.
#pragma once
#include <cstdint>
#include <string_view>

namespace door {

struct Door;

// Copies the screen and its cursor aside, for the help screen and the shell escape.
void SaveScreen(Door& door);
// Puts back the screen and cursor that SaveScreen copied.
void RestoreScreen(Door& door);
void HideCursor(Door& door);
// Shows the cursor as an underline in the bottom two scan lines of a cell.
void ShowCursor(Door& door);
// Clears the whole local screen, then makes rows 1 to bottom the local window.
void ClearLocalScreen(Door& door, int bottom);

// Writes on the local screen only (no caller), as plain characters; LocalLine adds a line end.
void LocalText(Door& door, std::string_view text);
void LocalLine(Door& door, std::string_view text);
// A one-line box around a caption, on the local screen: the caption's width plus the two sides.
void LocalBox(Door& door, std::string_view caption);
// Applies the local colours to the screen when localColor is set.
void ApplyLocalColors(Door& door);
// Sets both local colours, then applies them as ApplyLocalColors does.
void SetLocalColors(Door& door, uint8_t fore, uint8_t back);

}  // namespace door
