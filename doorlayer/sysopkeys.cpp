// Placeholder: replaced by the real implementation.
#include "doorlayer/sysopkeys.h"

namespace door {

void BuildHotKeyTable(Door&) {}
bool HandleHotKey(Door&, uint8_t) { return false; }
void StatusTick(Door&) {}
void ShowSysopHelp(Door&) {}
void SysopChat(Door&) {}
void DosShell(Door&) {}
void SaveScreen(Door&) {}
void RestoreScreen(Door&) {}
void HideCursor(Door&) {}
void ShowCursor(Door&) {}

}  // namespace door
