// The Door object: the door layer's records, bound to the machine it runs on.
#include "doorlayer/door.h"

#include "doorlayer/serial/fossildriver.h"
#include "doorlayer/serial/uartdriver.h"

namespace door {

// Both back-ends are bound from the start, over the machine's serial hardware; start-up picks
// one of them from the settings.
Door::Door(platform::Pc& p, std::vector<std::string> a) : pc(p), args(std::move(a)) {
  platform::SerialHardware& hw = pc.hardware;
  link.SetBackend(serial::LinkDriver::kFossil, std::make_unique<serial::FossilDriver>(hw.cpu));
  link.SetBackend(serial::LinkDriver::kInternal,
                  std::make_unique<serial::UartDriver>(hw.cpu, hw.bus, pc.clock,
                                                       [&p](int ms) { p.WaitForDevices(ms); }));
}

void Pause(Door& door, int ms) {
  door.pc.Delay(ms);
}

}  // namespace door
