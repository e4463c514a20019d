// Placeholder: replaced by the real implementation.
#include "game/game.h"

namespace game {

void CheckNewMonth(Game&) {}
void UpdateTopTen(Game&) {}
void ShowScores(Game&) {}
std::string FormatThousands(int32_t) { return {}; }
void CheckChampion(Game&) {}

}  // namespace game
