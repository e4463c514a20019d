// Arithmetic on the game's 16-bit values.
#include "game/state.h"

#include <cstdint>
#include <limits>

namespace game {

int16_t SaturatingAdd(int16_t a, int32_t b) {
  // Widened to 64 bits first, since a 32-bit sum could overflow with b near either end of its
  // range.
  int64_t sum = static_cast<int64_t>(a) + b;
  // For example, 32000 + 1000 gives 33000, returned as 32767.
  if (sum > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  if (sum < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(sum);
}

}  // namespace game
