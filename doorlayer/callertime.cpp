// The caller's time and its two limits.
#include "doorlayer/callertime.h"

#include <algorithm>

#include "doorlayer/console.h"
#include "doorlayer/door.h"
#include "doorlayer/localscreen.h"
#include "platform/program.h"

namespace door {

void StartCallerTime(Door& door) {
  platform::TimeOfDay now = door.pc.clock.GetTime();
  door.time.startHour = now.hour;
  door.time.startMinute = now.minute;
  door.time.startSecond = now.second;
}

Elapsed ElapsedSince(int h1, int m1, int s1, int h2, int m2, int s2) {
  if (h2 < h1) h2 += 24;  // the clock passed midnight
  int32_t d = (h2 * 3600 + m2 * 60 + s2) - (h1 * 3600 + m1 * 60 + s1);
  Elapsed e;
  e.hours = d >= 3600 ? d / 3600 : 0;
  d -= (d / 3600) * 3600;
  e.minutes = d >= 60 ? d / 60 : 0;
  d -= (d / 60) * 60;
  e.seconds = d;
  return e;
}

int16_t MinutesLeft(Door& door) {
  platform::TimeOfDay now = door.pc.clock.GetTime();
  Elapsed e = ElapsedSince(door.time.startHour, door.time.startMinute, door.time.startSecond,
                           now.hour, now.minute, now.second);
  int32_t left = door.info.timeLeft + door.time.timeAdjust - (e.hours * 60 + e.minutes);
  return static_cast<int16_t>(left);
}

// The whole seconds gone count from the start time's whole second, so the next minute is gone
// when the clock's seconds next reach the start's; the hundredths already past that second
// shorten the wait. A clock set back before the start counts no minute until a full one has
// gone again, which this reaches by waking early and asking again.
int64_t MsToNextMinute(Door& door) {
  platform::TimeOfDay now = door.pc.clock.GetTime();
  Elapsed e = ElapsedSince(door.time.startHour, door.time.startMinute, door.time.startSecond,
                           now.hour, now.minute, now.second);
  const int64_t gone = int64_t{e.hours} * 3600 + e.minutes * 60 + e.seconds;
  const int64_t next = (int64_t{e.hours} * 60 + e.minutes + 1) * 60;
  const int64_t ms = (next - gone) * 1000 - int64_t{now.hundredths} * 10;
  return std::clamp<int64_t>(ms, 1, 60'000);
}

void CheckTimeLimit(Door& door) {
  if (MinutesLeft(door) >= 1) return;
  ShowCursor(door);
  PutLine(door, "(*** Time limit exceeded ***)");
  PutLine(door, "");
  door.ending = EndReason::kTimeLimit;
  platform::Halt(0);
}

int64_t InactivityDeadline(const Door& door) {
  if (door.info.inactivityMinutes == 0) return -1;
  return door.time.lastKeyMs + int64_t{door.info.inactivityMinutes} * 60'000;
}

void InactivityTimeOut(Door& door) {
  // As the time limit's ending, in the same words' style, to both sides.
  ShowCursor(door);
  PutLine(door, "(*** Inactivity time-out ***)");
  PutLine(door, "");
  door.ending = EndReason::kInactivity;
  platform::Halt(0);
}

}  // namespace door
