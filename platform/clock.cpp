// Placeholder: replaced by the real implementation.
#include "platform/clock.h"

namespace platform {

Clock& HostClock() { static Clock* c = nullptr; return *c; }
double PauseScale() { return 1; }

}  // namespace platform
