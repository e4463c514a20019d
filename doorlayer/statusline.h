// The status row on the local screen's last row: the caller's name, the door's title with the
// node, and the caller's time counting down. It is never sent to the caller.
#pragma once
#include <cstdint>

namespace door {

struct Door;

// The status row's own memory between ticks.
struct StatusLine {
  bool statusRedraw = true;  // the name and title are written again at the next tick
  int64_t lastTickMs = 0;    // the machine's milliseconds at the last tick
  int16_t leftAtTick = 0;    // the minutes left (MinutesLeft) that the last tick counted
  bool seen = false;         // someone saw the local screen at the key wait's last pass
};

// The status row: name, title and node, and the time left; then the time-limit test.
void StatusTick(Door& door);

}  // namespace door
