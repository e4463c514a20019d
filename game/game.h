// The game door: start-up, menu and farewell; the data files; a game's rounds; the top ten,
// champion and monthly reset; the board screen. Map of the folder:
//
//   game.h        GameState, the records of the data files, and every operation of the game
//   main.cpp      the program entry of moonflip
//   menu.cpp      start-up sequence, MainMenu, StartGame, ShowInstructions, LeaveDoor, MakeKeyName
//   board.cpp     the board screen and the small screen operations
//   play.cpp      one game: bets, turning cards, the bonus card, the computer's turn, settling
//   random.h/.cpp the random generator seeded from the time of day
//   datafiles.cpp MOONFLIP.CFG, MOONFLIP.USR, MOONFLIP.DAT, CHAMPION.DAT
//   datafiles.h   file reading and writing helpers, and the commits' changes to the tables
//   standings.cpp the month check, the top ten, the scores screen, the champion
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "doorlayer/door.h"
#include "game/random.h"
#include "platform/clock.h"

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

constexpr const char* kSettingsFile = "MOONFLIP.CFG";
constexpr const char* kPlayerFile = "MOONFLIP.USR";
constexpr const char* kTopTenFile = "MOONFLIP.DAT";
constexpr const char* kChampionFile = "CHAMPION.DAT";
constexpr const char* kMonthFile = "MOONFLIP.TIM";
constexpr const char* kLockFile = "MOONFLIP.LCK";
constexpr const char* kTitle = "Moonflip! v3.0+";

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

struct Game {
  explicit Game(door::Door& d) : door(d) {}
  door::Door& door;
  GameState state;
  Random random;
};

// A typed key with a-z made A-Z, as the menus and prompts take their letters.
inline char UpperKey(uint8_t key) {
  return (key >= 'a' && key <= 'z') ? static_cast<char>(key - 'a' + 'A') : static_cast<char>(key);
}

// Adds within the 16-bit signed range, stopping at its ends instead of wrapping.
int16_t SaturatingAdd(int16_t a, int32_t b);

// --- start-up, menu and farewell ---
// The whole program after the platform is up: DoorStart, the start-up sequence, the menu.
void RunDoor(door::Door& door);
void MainMenu(Game& game);
void StartGame(Game& game);
void ShowInstructions(Game& game);
[[noreturn]] void LeaveDoor(Game& game);
void MakeKeyName(Game& game);
// The day of the month followed by the day of week, both decimal: the 7th on a Wednesday is "73".
std::string MakeDayStamp(const platform::Date& date);

// --- data files ---
void LoadSettings(Game& game);
void EnsurePlayerFile(Game& game);
void LoadPlayers(Game& game);
void RecordPlayer(Game& game);
void SavePlayers(Game& game);
void EnsureTopTenFile(Game& game);
void LoadTopTen(Game& game);
void SaveTopTen(Game& game);
void LoadChampion(Game& game);
void SaveChampion(Game& game);
// The exchange sorts, exactly as the game does them (ties keep the order they leave).
void SortPlayers(PlayerTable& players);
void SortTopTen(TopTenTable& topTen);

// --- one game ---
void PlayGame(Game& game);
// The steps of a game, named for the round loop and for tests.
// Asks for the game's bet; false when the caller has no points to bet (the game then ends).
bool EnterBet(Game& game);
// Asks for a new bet; a caller without points keeps the old one.
void ChangeBet(Game& game);
// Turns the caller's card in slot 1 to 3; a slot already face up is left alone.
void TurnCallerCard(Game& game, int slot);
void ComputerTurn(Game& game);
void OfferBonusCard(Game& game);
// Compares the two numbers, pays or takes the bet and moves on to the next round.
void SettleRound(Game& game);

// --- top ten, champion and monthly reset ---
void CheckNewMonth(Game& game);
void UpdateTopTen(Game& game);
void ShowScores(Game& game);
std::string FormatThousands(int32_t n);
void CheckChampion(Game& game);

// --- the board ---
void DrawBoard(Game& game);
void DrawBoardValues(Game& game);
void DrawCardFace(Game& game, int16_t leftColumn, int value, int suit);
void SlideBanner(Game& game, const std::string& message, int finalColumn, int colour);
void ClearPromptLine(Game& game);
void WaitAnyKey(Game& game);

}  // namespace game
