// The wait for one key from either side, and the waiting duties done while it waits: the
// carrier watch, the sysop's hot keys and time arrows, and the status line's tick.
//
// This is the one place where the door layer's modules meet in a cycle, and the cycle is the
// system's own: a page pause or a prompt waits for a key here, a sysop's key may run a hot key
// (chat, help, system information, shell) nested inside that wait, and the hot key writes lines
// through the console, whose page pause may wait here again. The console includes this module
// and nothing above it; this module includes the carrier ending, the hot keys and the status
// line. The layer check allows the door layer no other circle.
#pragma once
#include <cstdint>

namespace door {

struct Door;

// A key is waiting on either side; waits for nothing and runs no duties.
bool KeyReady(Door& door);
// One raw key from either side, doing the waiting duties while none is there; never 0.
uint8_t WaitRawKey(Door& door);

}  // namespace door
