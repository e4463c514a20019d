// The sysop's hot keys: the table of ALT plus a letter, its dispatch, and the key help screen.
#pragma once
#include <cstdint>

namespace door {

struct Door;

// Clears the table and fills the four hot keys.
void BuildHotKeyTable(Door& door);
// Runs the hot key of a local extended key's scan code; true when one ran.
bool HandleHotKey(Door& door, uint8_t scanCode);
// The key help on the local screen, until the sysop presses a key; the screen is put back after.
void ShowSysopHelp(Door& door);

}  // namespace door
