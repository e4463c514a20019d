// What the game tells the door's log of a game, and the standing of a caller who leaves without
// Q. With the control file's COUNTDROPS, a visit that ends by a lost carrier, the time limit or
// the inactivity limit after a game was started stores what Q would have stored: the games of
// today in the player table, the balance as it stands in the top ten (less the bet of a round
// under way, which counts as lost), and the champion when the caller was crowned. A caller then
// cannot take back a losing game by hanging up. Without COUNTDROPS such a visit stores nothing.
#pragma once
#include <memory>
#include <string>

#include "game/state.h"

namespace game {

// The log's line for a game played: the caller, rounds, bet, balance and total, and whether the
// caller was crowned champion by it.
std::string GameResult(const GameState& s, bool crowned);

// Installs the exit step that stores the standing of a caller who leaves without Q; it keeps
// the game alive until it has run.
void InstallLeftStanding(std::shared_ptr<Game> game);
// The step itself: stores the standing when the visit ends as described above, else nothing.
// A file that cannot be written ends the program as a run-time error.
void StoreLeftStanding(Game& game);

}  // namespace game
