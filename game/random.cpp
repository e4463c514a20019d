// Placeholder: replaced by the real implementation.
#include "game/random.h"

namespace game {

void Random::Seed(const platform::TimeOfDay&) {}
int Random::Below(int) { return 0; }

}  // namespace game
