// The status row on the local screen's last row: the caller's name, the door's title with the
// node, and the caller's time counting down. It is never sent to the caller. Its memory between
// ticks, StatusLine, is in records.h.
#pragma once

namespace door {

struct Door;

// The status row: name, title and node, and the time left; then the time-limit test.
void StatusTick(Door& door);

}  // namespace door
