// The Door object: the door layer's records, bound to the machine it runs on.
#include "doorlayer/door.h"

namespace door {

Door::Door(platform::Pc& p, std::vector<std::string> a) : pc(p), args(std::move(a)) {}

void Pause(Door& door, int ms) {
  door.pc.Delay(ms);
}

}  // namespace door
