// Placeholder: replaced by the real implementation.
#include "game/game.h"

namespace game {

void DrawBoard(Game&) {}
void DrawBoardValues(Game&) {}
void DrawCardFace(Game&, int16_t, int, int) {}
void SlideBanner(Game&, const std::string&, int, int) {}
void ClearPromptLine(Game&) {}
void WaitAnyKey(Game&) {}

}  // namespace game
