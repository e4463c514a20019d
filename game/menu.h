// The door's main flow: start-up, the main menu, the games-per-day check, the instructions offer
// and the farewell that commits the caller's standing.
#pragma once
#include <string>

#include "game/state.h"
#include "platform/face/clock.h"

namespace door {
struct Door;
}

namespace game {

// The door's title on the board and the status row, "Moonflip! v3.0+": the version that
// --version and the packages give, with the "+" that the title has always had after it.
std::string Title();

// The whole program after the platform is up: DoorStart, the start-up sequence, the menu.
void RunDoor(door::Door& door);
void MainMenu(Game& game);
// Starts a game when the caller has one left today, else says how many a day are allowed.
void StartGame(Game& game);
// Offers the instructions and shows them on a yes.
void ShowInstructions(Game& game);
// Commits the caller's standing, says goodbye and ends the program.
[[noreturn]] void LeaveDoor(Game& game);
// The caller's name as the data files key it: "John Smith" from JOHN and SMITH, 30 at most; a
// door server's caller of a BBS tag "[TAG] John Smith", unless the server serves one BBS only.
void MakeKeyName(Game& game);
// The day of the month followed by the day of week, both decimal: the 7th on a Wednesday is "73".
std::string MakeDayStamp(const platform::Date& date);

}  // namespace game
