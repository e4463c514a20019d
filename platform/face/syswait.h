// The operating system's primitive for the machine's one wait: poll over descriptors on POSIX,
// WaitForMultipleObjects over waitable handles on Windows, ended early by the hang-up signal.
#pragma once
#include <cstdint>
#include <vector>

namespace platform::sys {

// One thing the wait watches: on POSIX a descriptor, for input (its end and its errors too) or
// for room for output; on Windows a waitable handle (as its number), whatever input and output
// say.
struct Waited {
  intptr_t handle = -1;
  bool input = false;
  bool output = false;
  // What the wait found there: input (or the end, or an error), room for output, the descriptor
  // hung up or in error. Windows tells only that some handle is signalled: there every entry is
  // found readable, and each owner looks at its own handle.
  bool readable = false;
  bool writable = false;
  bool broken = false;
};

// True where the wait tells which entries are ready (POSIX's poll, over descriptors); false
// where it only wakes (Windows, over the lines' and the monitor's events).
bool WaitTellsEachEntry();

enum class WaitEnd {
  kWoken,        // an entry is ready (on Windows: the wait ended, for a handle or its time-out)
  kTimedOut,     // the time-out passed with no entry ready
  kInterrupted,  // a signal ended the wait
  kFailed,       // the wait could not be made
};
// Waits until an entry is ready or timeoutMs have passed (-1: no limit), and marks what it
// found on each entry. With no entries it sleeps for the time-out.
WaitEnd WaitForAny(std::vector<Waited>& entries, int timeoutMs);

// What the first hang-up or termination signal makes ready, so that the wait ends for a signal
// that came just before it began to block (-1 until the signals are caught); TakeHangupWake then
// takes out the mark that woke it, where it is one (POSIX: the signal's byte in a pipe).
intptr_t HangupWake();
void TakeHangupWake();

}  // namespace platform::sys
