// What the Windows seam gives the console's services and the host besides the face's
// interfaces: the hang-up's event for the machine's wait, and the put-back of the console for a
// second break.
#pragma once

namespace platform {

// A manual-reset event that is set with the hang-up (hangup.h) and reset by ClearHangup; the
// machine's wait waits on it, so that a break or the closing of the console window ends the
// wait at once. Made by CatchHangupSignals; null before.
void* HangupEvent();

// The step that puts the console back as found; run before a second break ends the program at
// once, as the first one's exit steps have not ended it. Null for none.
void SetConsolePutBack(void (*putBack)());

}  // namespace platform
