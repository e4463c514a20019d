// Door start-up and shut-down, the caller's time and the carrier watch.
#pragma once
#include <cstdint>
#include <string>

namespace door {

struct Door;

struct Elapsed {
  int32_t hours = 0, minutes = 0, seconds = 0;
};

// Turns a freshly started program into a running door.
void DoorStart(Door& door, const std::string& controlFileName);
// The exit step DoorStart installs; runs once however the program ends.
void DoorExit(Door& door);
// The time between two clock readings of the same or the next day.
Elapsed ElapsedSince(int h1, int m1, int s1, int h2, int m2, int s2);
// Minutes the caller still has.
int16_t MinutesLeft(Door& door);
// Ends the door when fewer than 1 minute is left.
void CheckTimeLimit(Door& door);
// The ending for a lost carrier.
[[noreturn]] void CarrierLost(Door& door);
// The machine's milliseconds at which a caller who types nothing is returned to the BBS: the
// last key's time plus the inactivity limit; -1 when there is no limit.
int64_t InactivityDeadline(const Door& door);
// The ending for a caller who typed nothing for the inactivity limit's minutes.
[[noreturn]] void InactivityTimeOut(Door& door);

}  // namespace door
