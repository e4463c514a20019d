// The Door object: the door layer's records, bound to the machine it runs on.
#include "doorlayer/door.h"

namespace door {

Door::Door(platform::Pc& p, std::vector<std::string> a)
    : pc(p), args(std::move(a)), flushTarget(std::make_shared<serial::Link*>(&link)) {
  // The caller's output leaves the link's buffer before every wait and pause. The hook holds
  // only a weak reference, as the machine may outlive this door (tests make several).
  pc.AddFlushHook([target = std::weak_ptr<serial::Link*>(flushTarget)] {
    if (auto link = target.lock()) (*link)->Flush();
  });
}

void Pause(Door& door, int ms) {
  door.pc.Delay(ms);
}

}  // namespace door
