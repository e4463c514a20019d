// The standings: the month check at start-up, the month's top ten with its scores screen, and
// the champion crowned at the end of a game.
#pragma once
#include <cstdint>
#include <string>

#include "game/state.h"

namespace game {

// A new month (by MOONFLIP.TIM) empties the top ten and the player table, and says so.
void CheckNewMonth(Game& game);
// Commits the caller's balance into the top ten as it stands on disk, under the lock.
void CommitTopTen(Game& game);
// Commits the caller's balance into the top ten on disk, then shows the scores.
void UpdateTopTen(Game& game);
void ShowScores(Game& game);
// The number with a comma between each group of three digits.
std::string FormatThousands(int32_t n);
// Crowns the caller when the game's total beats the champion's, with the champion's bonus.
void CheckChampion(Game& game);

// Enters a caller's balance into the top ten and sorts it (UpdateTopTen's steps 1 to 3).
void EnterTopTen(TopTenTable& topTen, const std::string& keyName, int32_t balance);
// The exchange sort, exactly as the game does it (ties keep the order it leaves).
void SortTopTen(TopTenTable& topTen);

}  // namespace game
