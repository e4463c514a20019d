// The game's random numbers: a 32-bit linear congruential generator, seeded from the time of day.
#pragma once
#include <cstdint>

#include "platform/face/clock.h"

namespace game {

class Random {
 public:
  // Seeds afresh from the time of day (hours, minutes, seconds, hundredths).
  void Seed(const platform::TimeOfDay& time);
  void SetSeed(uint32_t seed) { seed_ = seed; }
  // A uniform random integer from 0 to n - 1 (n > 0).
  int Below(int n);

 private:
  uint32_t seed_ = 0;
};

}  // namespace game
