// Placeholder: replaced by the real implementation.
#include "game/game.h"

namespace game {

void LoadSettings(Game&) {}
void EnsurePlayerFile(Game&) {}
void LoadPlayers(Game&) {}
void RecordPlayer(Game&) {}
void SavePlayers(Game&) {}
void EnsureTopTenFile(Game&) {}
void LoadTopTen(Game&) {}
void SaveTopTen(Game&) {}
void LoadChampion(Game&) {}
void SaveChampion(Game&) {}
void SortPlayers(PlayerTable&) {}
void SortTopTen(TopTenTable&) {}

}  // namespace game
