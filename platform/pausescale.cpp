// DOOR_PAUSE_SCALE: the one number that scales every pause of the program, for tests and
// demonstrations.
#include <cmath>
#include <cstdlib>

#include "platform/face/clock.h"

namespace platform {

double PauseScaleFrom(const char* text) {
  if (text == nullptr || *text == '\0') return 1;
  char* end = nullptr;
  double scale = std::strtod(text, &end);
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0' || !std::isfinite(scale) || scale < 0) return 1;
  return scale;
}

double PauseScale() {
  static const double scale = PauseScaleFrom(std::getenv("DOOR_PAUSE_SCALE"));
  return scale;
}

}  // namespace platform
