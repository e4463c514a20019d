// The game's data files: MOONFLIP.CFG (settings), MOONFLIP.USR (player table), MOONFLIP.DAT
// (top ten), CHAMPION.DAT and MOONFLIP.TIM; loading and committing them, the reading and writing
// helpers, and the changes that a commit applies to the tables as they are on disk.
#pragma once
#include <cstdint>
#include <source_location>
#include <string>

#include "game/state.h"
#include "platform/dos/textfile.h"

namespace game {

constexpr const char* kSettingsFile = "MOONFLIP.CFG";
constexpr const char* kPlayerFile = "MOONFLIP.USR";
constexpr const char* kTopTenFile = "MOONFLIP.DAT";
constexpr const char* kChampionFile = "CHAMPION.DAT";
constexpr const char* kMonthFile = "MOONFLIP.TIM";

// Reads MOONFLIP.CFG into the settings.
void LoadSettings(Game& game);
// Writes an empty player table when MOONFLIP.USR is not there.
void EnsurePlayerFile(Game& game);
// Reads the player table and the caller's games played today.
void LoadPlayers(Game& game);
// Puts the caller's day and games into the player table in memory.
void RecordPlayer(Game& game);
// Commits the caller's record into the player table on disk.
void SavePlayers(Game& game);
// Writes an empty top ten when MOONFLIP.DAT is not there.
void EnsureTopTenFile(Game& game);
// Reads the top ten and the caller's carried balance.
void LoadTopTen(Game& game);
void SaveTopTen(Game& game);
// Reads CHAMPION.DAT, or takes the default champion when it is not there.
void LoadChampion(Game& game);
// Commits the new champion, unless another node's champion on disk scored as much.
void SaveChampion(Game& game);
// The exchange sort, exactly as the game does it (ties keep the order it leaves).
void SortPlayers(PlayerTable& players);

// Under the lock (platform::LockedFiles, taken on platform::kDataLockFile), these read the files as the last
// commit left them and record what they write, so a commit never merges into an old copy that a
// network share may serve for a moment.
//
// The whole file as a reader; a failure to read it ends the program with its DOS error code.
platform::TextReader ReadDataFile(const char* fileName,
                                  std::source_location where = std::source_location::current());
// The next number by the data-file rule; anything else ends the program with error 106.
int32_t ReadDataNumber(platform::TextReader& in,
                       std::source_location where = std::source_location::current());
// Whether the file is there; under the lock, as the commit record says once the share shows it.
bool DataFileExists(const char* fileName,
                    std::source_location where = std::source_location::current());
// Deletes the file when it is there; a failure ends the program with its DOS error code.
void DeleteDataFile(const char* fileName,
                    std::source_location where = std::source_location::current());
// Replaces the whole file; a failure ends the program with its DOS error code.
void WriteDataFile(const char* fileName, const std::string& bytes,
                   std::source_location where = std::source_location::current());

// The tables as they are on disk now; a missing file reads as its empty form.
PlayerTable PlayersOnDisk();
TopTenTable TopTenOnDisk();

// Puts a caller's day and games into the player table and sorts it (RecordPlayer's steps).
void EnterPlayer(PlayerTable& players, const std::string& keyName, const std::string& dayStamp,
                 int16_t gamesToday);
// The champion when CHAMPION.DAT is absent: "Moonflip Man" with 400 points a round.
ChampionRecord DefaultChampion(const GameSettings& settings);

}  // namespace game
