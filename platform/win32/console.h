// What the Windows seam gives the console's services and the host besides the face's
// interfaces: the hang-up's event for the machine's wait, and the console breaks (Ctrl-C,
// Ctrl-Break) lent to a program that the door runs in its console.
#pragma once

namespace platform {

// A manual-reset event that is set with the hang-up (hangup.h) and reset by ClearHangup; the
// machine's wait waits on it, so that a break or the closing of the console window ends the
// wait at once. Made by CatchHangupSignals; null before.
void* HangupEvent();

// While lent, Ctrl-C and Ctrl-Break in the console are the running program's own (a shell the
// sysop works in) and are not the door's hang-up; closing the window still is.
void LendConsoleBreaks(bool lent);

// The step that puts the console back as found; run before a second break ends the program at
// once, as the first one's exit steps have not ended it. Null for none.
void SetConsolePutBack(void (*putBack)());

}  // namespace platform
