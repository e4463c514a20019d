// Placeholder: replaced by the real implementation.
#include "game/game.h"
#include "platform/program.h"

namespace game {

int16_t SaturatingAdd(int16_t a, int32_t b) { return static_cast<int16_t>(a + b); }
void RunDoor(door::Door&) {}
void MainMenu(Game&) {}
void StartGame(Game&) {}
void ShowInstructions(Game&) {}
void LeaveDoor(Game&) { platform::Halt(0); }
void MakeKeyName(Game&) {}
std::string MakeDayStamp(const platform::Date&) { return {}; }

}  // namespace game
