// Reading and writing the game's data files, and the changes that a commit applies to the
// tables as they are on disk. Used by datafiles.cpp and standings.cpp.
#pragma once
#include <cstdint>
#include <source_location>
#include <string>

#include "game/game.h"
#include "platform/textfile.h"

namespace game {

// The whole file as a reader; a failure to read it ends the program with its DOS error code.
platform::TextReader ReadDataFile(const char* fileName,
                                  std::source_location where = std::source_location::current());
// The next number by the data-file rule; anything else ends the program with error 106.
int32_t ReadDataNumber(platform::TextReader& in,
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
// Enters a caller's balance into the top ten and sorts it (UpdateTopTen's steps 1 to 3).
void EnterTopTen(TopTenTable& topTen, const std::string& keyName, int32_t balance);

// The champion when CHAMPION.DAT is absent: "Moonflip Man" with 400 points a round.
ChampionRecord DefaultChampion(const GameSettings& settings);

}  // namespace game
