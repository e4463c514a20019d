// Placeholder: replaced by the real implementation.
#include "doorlayer/console.h"

namespace door {

void PutText(Door&, std::string_view) {}
void PutLine(Door&, std::string_view) {}
void PagePause(Door&) {}
void SetForeColor(Door&, int) {}
void SetBackColor(Door&, int) {}
void CursorTo(Door&, int, int) {}
void ClearDisplay(Door&) {}
std::ostream& DoorOutput(Door&) { static std::ostream* o = nullptr; return *o; }
bool KeyReady(Door&) { return false; }
uint8_t GetKey(Door&) { return 13; }
uint8_t WaitRawKey(Door&) { return 13; }
std::string GetLine(Door&) { return {}; }
int16_t GetNumber(Door&) { return 0; }
void LocalText(Door&, std::string_view) {}
void LocalLine(Door&, std::string_view) {}
void ApplyLocalColors(Door&) {}

}  // namespace door
