// The game door: start-up, menu and farewell; the data files; a game's rounds; the top ten,
// champion and monthly reset; the board screen. Map of the folder:
//
//   state.h       GameState, the records of the data files, the Game of one visit (this file)
//   main.cpp      the program entry of moonflip
//   menu.h        start-up sequence, MainMenu, StartGame, ShowInstructions, LeaveDoor, MakeKeyName
//   board.h       the board screen and the small screen operations
//   play.h        one game: bets, turning cards, the bonus card, the computer's turn, settling
//   random.h      the random generator seeded from the time of day
//   datafiles.h   MOONFLIP.CFG, MOONFLIP.USR, MOONFLIP.DAT, CHAMPION.DAT: reading, writing, and
//                 the commits' changes to the tables as they are on disk
//   results.h     a game's line in the door's log, and the standing of a caller who left without
//                 Q (COUNTDROPS)
//   standings.h   the month check, the top ten, the scores screen, the champion
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "game/random.h"
#include "platform/ascii.h"
#include "platform/face/clock.h"

namespace door {
struct Door;
}

namespace game {

// The contents of MOONFLIP.CFG.
struct GameSettings {
  int16_t championBonus = 0;
  uint16_t gamesPerDay = 0;
  int16_t roundsPerGame = 0;
  int16_t bonusCardCost = 0;
  int16_t startingPoints = 0;
};

// One record of MOONFLIP.USR.
struct PlayerRecord {
  std::string name = " ";
  std::string dayStamp = " ";
  int16_t gamesPlayed = 0;
};
constexpr int kPlayerCount = 300;
using PlayerTable = std::array<PlayerRecord, kPlayerCount>;

// One entry of MOONFLIP.DAT.
constexpr const char* kFreeName = ".........................";  // 25 full stops
struct TopTenEntry {
  std::string name = kFreeName;
  int32_t score = 0;
};
using TopTenTable = std::array<TopTenEntry, 10>;

// CHAMPION.DAT.
struct ChampionRecord {
  std::string name;
  int16_t score = 0;
};

// The game's one in-memory state for a visit.
struct GameState {
  platform::Date today;
  std::string dayStamp;
  std::string keyName;
  GameSettings settings;
  int16_t balance = 0;
  int16_t gamesToday = 0;
  int16_t bet = 0;
  int16_t roundNumber = 1;
  int16_t cumulativeTotal = 0;
  ChampionRecord champion;
  bool newChampion = false;
  PlayerTable players;
  TopTenTable topTen;
  // The round in play; index 1 to 3 (index 0 unused), as the game numbers digits and slots.
  std::array<int16_t, 4> callerDigits{};
  std::array<int16_t, 4> computerDigits{};
  std::array<bool, 4> callerSlotTurned{};
  std::array<bool, 4> computerSlotTurned{};
  int16_t cardsTurned = 0;
  int16_t computerCardsTurned = 0;
};

// Where a visit stands in its games, for a visit that ends without the caller's Q.
enum class Stage : uint8_t {
  kMenu,      // no game in play
  kBetting,   // a game counted, its bet not yet placed
  kRounds,    // the rounds in play; a round with a card turned is under way
  kGameOver,  // every round settled, the champion check not yet through
};

// One visit's game: the door it runs in, its state and its random numbers.
struct Game {
  explicit Game(door::Door& d) : door(d) {}
  door::Door& door;
  GameState state;
  Random random;
  Stage stage = Stage::kMenu;
  bool gameCounted = false;  // a game has been started in this visit
};

// A typed key with a-z made A-Z, as the menus and prompts take their letters.
inline char UpperKey(uint8_t key) {
  return platform::UpperCase(static_cast<char>(key));
}

// Adds within the 16-bit signed range, stopping at its ends instead of wrapping.
int16_t SaturatingAdd(int16_t a, int32_t b);

}  // namespace game
