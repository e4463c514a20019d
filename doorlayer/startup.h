// Door start-up and shut-down, and the carrier watch.
#pragma once
#include <string>

namespace door {

struct Door;

// Turns a freshly started program into a running door.
void DoorStart(Door& door, const std::string& controlFileName);
// The exit step DoorStart installs; runs once however the program ends.
void DoorExit(Door& door);
// The ending for a lost carrier.
[[noreturn]] void CarrierLost(Door& door);

}  // namespace door
