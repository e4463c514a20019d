// The game's data files: MOONFLIP.CFG (settings), MOONFLIP.USR (player table), MOONFLIP.DAT
// (top ten), CHAMPION.DAT and MOONFLIP.TIM; loading and committing them, the reading and writing
// helpers, and the changes that a commit applies to the tables as they are on disk.
#pragma once
#include <cstdint>
#include <source_location>
#include <string>

#include "game/state.h"
#include "platform/dos/lockedfiles.h"
#include "platform/dos/textfile.h"

namespace game {

constexpr const char* kSettingsFile = "MOONFLIP.CFG";
constexpr const char* kPlayerFile = "MOONFLIP.USR";
constexpr const char* kTopTenFile = "MOONFLIP.DAT";
constexpr const char* kChampionFile = "CHAMPION.DAT";
constexpr const char* kMonthFile = "MOONFLIP.TIM";

// Every read and write of the standings' files is made under the lock file and is handed the
// commit that holds it (platform::LockedFiles on platform::kDataLockFile): the files as the last
// commit left them, and this commit's changes put in place together when it is committed. The
// operations that take no commit take the lock and commit themselves.

// Ends the program with run-time error 5 when the door directory's file system keeps its locks to
// one machine, unless the control file says that only this machine uses it (ONEMACHINE).
void CheckSharedLocks(Game& game);
// Reads MOONFLIP.CFG into the settings (no commit's file: it is read unlocked).
void LoadSettings(Game& game);
// Writes an empty player table when MOONFLIP.USR is not there.
void EnsurePlayerFile(Game& game);
// Reads the player table and the caller's games played today.
void LoadPlayers(Game& game, platform::LockedFiles& files);
// Puts the caller's day and games into the player table in memory.
void RecordPlayer(Game& game);
// Puts the caller's record into the player table as it is on disk, for the commit.
void SavePlayers(Game& game, platform::LockedFiles& files);
// Writes an empty top ten when MOONFLIP.DAT is not there.
void EnsureTopTenFile(Game& game);
// Reads the top ten and the caller's carried balance.
void LoadTopTen(Game& game, platform::LockedFiles& files);
void SaveTopTen(Game& game, platform::LockedFiles& files);
// Reads CHAMPION.DAT, or takes the default champion when it is not there.
void LoadChampion(Game& game, platform::LockedFiles& files);
// Puts the new champion into the commit, unless another node's champion on disk scored as much.
void SaveChampion(Game& game, platform::LockedFiles& files);
// The start of a visit: the champion, the player table and the top ten, read under one lock.
void LoadStandings(Game& game);
// The exchange sort, exactly as the game does it (ties keep the order it leaves).
void SortPlayers(PlayerTable& players);

// The whole file as a reader; a failure to read it ends the program with its DOS error code.
platform::TextReader ReadDataFile(platform::LockedFiles& files, const char* fileName,
                                  std::source_location where = std::source_location::current());
// The next number by the data-file rule; anything else ends the program with error 106.
int32_t ReadDataNumber(platform::TextReader& in,
                       std::source_location where = std::source_location::current());
// Whether the file is there, as the commit record says once the share shows it.
bool DataFileExists(platform::LockedFiles& files, const char* fileName,
                    std::source_location where = std::source_location::current());
// Deletes the file at the commit when it is there; a failure ends the program with its DOS error
// code.
void DeleteDataFile(platform::LockedFiles& files, const char* fileName,
                    std::source_location where = std::source_location::current());
// Replaces the whole file at the commit; a failure ends the program with its DOS error code.
void WriteDataFile(platform::LockedFiles& files, const char* fileName, const std::string& bytes,
                   std::source_location where = std::source_location::current());
// Puts the commit's changes in place, all of them or none; a failure ends the program with its
// DOS error code.
void CommitDataFiles(platform::LockedFiles& files,
                     std::source_location where = std::source_location::current());

// The tables as they are on disk now; a missing file reads as its empty form.
PlayerTable PlayersOnDisk(platform::LockedFiles& files);
TopTenTable TopTenOnDisk(platform::LockedFiles& files);

// Puts a caller's day and games into the player table and sorts it (RecordPlayer's steps).
void EnterPlayer(PlayerTable& players, const std::string& keyName, const std::string& dayStamp,
                 int16_t gamesToday);
// The champion when CHAMPION.DAT is absent: "Moonflip Man" with 400 points a round.
ChampionRecord DefaultChampion(const GameSettings& settings);

}  // namespace game
