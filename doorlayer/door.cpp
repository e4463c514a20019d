// Placeholder: replaced by the real implementation.
#include "doorlayer/door.h"

namespace door {

Door::Door(platform::Pc& p, std::vector<std::string> a) : pc(p), args(std::move(a)) {}
void Pause(Door&, int) {}

}  // namespace door
