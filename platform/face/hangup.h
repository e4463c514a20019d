// The host's word that the line is gone: SIGHUP (the caller's terminal or session hung up) or
// SIGTERM (the BBS ends the node). The door takes the first such signal as a lost carrier and
// ends through its own exit steps at its next wait; a second one ends the program at once, as
// if it had not been caught. The sysop's terminal found hung up by its own reads counts the
// same, whether or not a signal came: none comes when a shell run from the door has taken the
// terminal's foreground, or when the door was started with SIGHUP ignored.
#pragma once

namespace platform {

// Catches SIGHUP and SIGTERM from now on (the door calls it once at its start).
void CatchHangupSignals();
// True once a hang-up or termination signal has come, or the terminal has hung up (or
// RequestHangup was called).
bool HangupRequested();
// Records that the sysop's terminal hung up (its reads end or fail): a hang-up as the signal's,
// and the next wait ends at once for it, but a signal that comes after it is still the first.
void NoteTerminalHangup();
// Records a hang-up as the signal does; for tests.
void RequestHangup();
// Forgets a recorded hang-up; for tests.
void ClearHangup();

}  // namespace platform
