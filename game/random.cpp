// The game's random generator: a 32-bit linear congruential sequence.
#include "game/random.h"

namespace game {

void Random::Seed(const platform::TimeOfDay& time) {
  // The time of day packed one field per byte, hours in the top byte.
  seed_ = (static_cast<uint32_t>(time.hour & 0xFF) << 24) |
          (static_cast<uint32_t>(time.minute & 0xFF) << 16) |
          (static_cast<uint32_t>(time.second & 0xFF) << 8) |
          static_cast<uint32_t>(time.hundredths & 0xFF);
}

int Random::Below(int n) {
  if (n <= 0) return 0;
  seed_ = seed_ * 134775813u + 1u;
  return static_cast<int>((static_cast<uint64_t>(seed_) * static_cast<uint64_t>(n)) >> 32);
}

}  // namespace game
