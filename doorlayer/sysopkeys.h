// The sysop's hot keys, the status line, chat, the shell escape and the key help.
#pragma once
#include <cstdint>

namespace door {

struct Door;

// Clears the table and fills the four hot keys.
void BuildHotKeyTable(Door& door);
// Runs the hot key of a local extended key's scan code; true when one ran.
bool HandleHotKey(Door& door, uint8_t scanCode);
// The status row: name, title and node, and the time left; then the time-limit test.
void StatusTick(Door& door);
void ShowSysopHelp(Door& door);
void SysopChat(Door& door);
void DosShell(Door& door);
void SaveScreen(Door& door);
void RestoreScreen(Door& door);
void HideCursor(Door& door);
void ShowCursor(Door& door);

}  // namespace door
