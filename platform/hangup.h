// The host's word that the line is gone: SIGHUP (the caller's terminal or session hung up) or
// SIGTERM (the BBS ends the node). The door takes the first such signal as a lost carrier and
// ends through its own exit steps at its next wait; a second one ends the program at once, as
// if it had not been caught.
#pragma once

namespace platform {

// Catches SIGHUP and SIGTERM from now on (the door calls it once at its start).
void CatchHangupSignals();
// True once a hang-up or termination signal has come (or RequestHangup was called).
bool HangupRequested();
// Records a hang-up as the signal does; for tests.
void RequestHangup();
// Forgets a recorded hang-up; for tests.
void ClearHangup();

}  // namespace platform
