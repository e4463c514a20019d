// Placeholder: replaced by the real implementation.
#include "game/game.h"

namespace game {

void PlayGame(Game&) {}

}  // namespace game
