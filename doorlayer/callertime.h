// The caller's time: when the visit started, the minutes left, the time limit and the
// inactivity limit. Its record, CallerTime, is in records.h.
#pragma once
#include <cstdint>

namespace door {

struct Door;

struct Elapsed {
  int32_t hours = 0, minutes = 0, seconds = 0;
};

// Starts the caller's clock at the machine's time of day.
void StartCallerTime(Door& door);
// The time between two clock readings of the same or the next day.
Elapsed ElapsedSince(int h1, int m1, int s1, int h2, int m2, int s2);
// Minutes the caller still has.
int16_t MinutesLeft(Door& door);
// Milliseconds from now until the caller's time has lost its next whole minute, when
// MinutesLeft next changes (the clock's second turns at the start time's second); 1 to 60,000.
int64_t MsToNextMinute(Door& door);
// Ends the door when fewer than 1 minute is left.
void CheckTimeLimit(Door& door);
// The machine's milliseconds at which a caller who types nothing is returned to the BBS: the
// last key's time plus the inactivity limit; -1 when there is no limit.
int64_t InactivityDeadline(const Door& door);
// The ending for a caller who typed nothing for the inactivity limit's minutes.
[[noreturn]] void InactivityTimeOut(Door& door);

}  // namespace door
