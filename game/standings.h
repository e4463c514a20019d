// The standings: the month check at start-up, the month's top ten with its scores screen, and
// the champion crowned at the end of a game.
#pragma once
#include <cstdint>
#include <string>

#include "game/state.h"
#include "platform/dos/lockedfiles.h"

namespace game {

// A new month (by MOONFLIP.TIM) empties the top ten and the player table, and says so.
void CheckNewMonth(Game& game);
// Puts the caller's balance into the top ten as it stands on disk, for the commit.
void MergeTopTen(Game& game, platform::LockedFiles& files);
// Commits the caller's balance into the top ten on disk, then shows the scores.
void UpdateTopTen(Game& game);
// The scores screen, with the heading of the month stamp's month.
void ShowScores(Game& game, uint16_t month);
// What a visit stores when it ends, as one commit: the caller's balance in the top ten, the
// caller's record in the player table, and the new champion when the caller was crowned.
void CommitFarewell(Game& game);
// The number with a comma between each group of three digits.
std::string FormatThousands(int32_t n);
// Crowns the caller when the game's total beats the champion's, with the champion's bonus.
void CheckChampion(Game& game);

// Enters a caller's balance into the top ten and sorts it (UpdateTopTen's steps 1 to 3).
void EnterTopTen(TopTenTable& topTen, const std::string& keyName, int32_t balance);
// The exchange sort, exactly as the game does it (ties keep the order it leaves).
void SortTopTen(TopTenTable& topTen);

}  // namespace game
