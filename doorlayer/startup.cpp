// Placeholder: replaced by the real implementation.
#include "doorlayer/startup.h"
#include "platform/program.h"

namespace door {

void DoorStart(Door&, const std::string&) {}
void DoorExit(Door&) {}
Elapsed ElapsedSince(int, int, int, int, int, int) { return {}; }
int16_t MinutesLeft(Door&) { return 0; }
void CheckTimeLimit(Door&) {}
void CarrierLost(Door&) { platform::Halt(0); }

}  // namespace door
