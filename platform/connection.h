// The far end of a COM port: whatever the line to the caller's modem is on this host (the
// door's standard input and output, a socket, a serial device), or an in-memory line in tests.
// The UART and the FOSSIL driver move bytes through it; the machine flushes it before every
// wait, pause and exit, and watches its descriptor in its wait.
#pragma once
#include <cstdint>

namespace platform {

class Connection {
 public:
  virtual ~Connection() = default;
  // True when a byte from the far end is waiting to be taken.
  virtual bool InputWaiting() = 0;
  // The next byte from the far end; 0 when none is waiting (test InputWaiting first).
  virtual uint8_t TakeInput() = 0;
  // True while the output buffer can take another byte. A far end that reads slowly keeps it
  // full, which holds the sender back instead of growing memory.
  virtual bool OutputRoom() = 0;
  // Puts a byte into the output buffer; call only while OutputRoom is true.
  virtual void PutOutput(uint8_t byte) = 0;
  // Hands buffered output to the far end, as much as it takes without blocking.
  virtual void Flush() = 0;
  // True while the far end is there (the modem's data carrier detect).
  virtual bool Carrier() = 0;
  // The line speed that the port's divisor or the driver's speed call gives.
  virtual void SetSpeed(uint32_t bitsPerSecond) = 0;

  // What the machine's wait watches for this far end: its descriptor (-1 for none), for input
  // when it wants more (never while input it already read is still waiting to be taken, so that
  // a caller's unread bytes do not wake a wait again and again), for output while buffered
  // output waits for the descriptor to become writable. A far end that writes to another
  // descriptor than it reads from (standard input and output on pipes) names it in outputFd.
  struct WaitInterest {
    int fd = -1;
    bool input = false;
    bool output = false;
    int outputFd = -1;  // -1: output goes to fd
  };
  virtual WaitInterest Interest() const { return {}; }
};

}  // namespace platform
