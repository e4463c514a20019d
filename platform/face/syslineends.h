// The operating system's primitives for a caller's line over the program's own descriptors or
// handles, which the handle line (FdLine) is built on: taking them for the line and putting them
// back, reading and writing without waiting, and what the machine's wait watches for them. On
// POSIX a socket, a terminal or a pair of pipes; on Windows a socket through Winsock and its
// event, a COM port through overlapped reads, writes and its comm event, a pipe through peeks
// and plain writes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/face/syshold.h"

namespace platform::sys {

// The system's hold on a line's ends, and its putting back.
struct LineHold;
void PutLineHoldBack(LineHold* ends);
using LineHoldPtr = Hold<LineHold, PutLineHoldBack>;

// Takes descriptors in and out (the same one for a socket or a device) for a line: made
// non-blocking (or tied to their events), with what is changed on them kept to be put back when
// the line ends, or when the program ends any other way; with owned, closed then too. usable is
// false when they are no line (not open; on Windows a handle that can be neither read without
// waiting nor waited on, such as the NUL device or a file).
LineHoldPtr TakeLineEnds(int in, int out, bool owned, bool& usable);

// One read of what has come, at most size bytes, without waiting: the bytes read, 0 when none
// are there now, -1 when the line is gone (its end, or an error of a line that is gone).
long ReadLineEnds(LineHold& ends, uint8_t* buffer, size_t size);

// Before the writes of a flush: what is in flight settled; false when the line is gone.
bool BeginLineWrites(LineHold& ends);
struct LineWrite {
  size_t taken = 0;    // bytes handed to the system (a write in flight counts)
  bool stop = false;   // no more for now: the next flush goes on
  bool lost = false;   // the line is gone
};
// One write of the bytes, without waiting.
LineWrite WriteLineEnds(LineHold& ends, const uint8_t* bytes, size_t size);

// What the wait is to watch for the line, given whether it wants input and has output to send:
// output is set while a write is still in flight; event is what to wait on (Windows: a socket's
// event, a COM port's; null on POSIX, where the descriptors are watched), wakeInMs a time-out
// when the ends must be looked at again without an event (-1: none).
struct LineWatch {
  bool input = false;
  bool output = false;
  void* event = nullptr;
  int wakeInMs = -1;
};
void WatchLineEnds(const LineHold& ends, LineWatch& watch);

// Puts the terminal devices among the ends in raw mode (on Windows a COM port is set raw when
// taken).
void MakeLineTerminalsRaw(LineHold& ends);
// Sets the device's line speed (bits per second, one of the standard speeds).
void SetLineEndsSpeed(LineHold& ends, uint32_t bitsPerSecond);

}  // namespace platform::sys
