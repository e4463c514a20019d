// A COM port's line: whatever the line to the caller's modem is on this host (the
// door's standard input and output, a socket, a serial device), or an in-memory line in tests.
// The UART and the FOSSIL driver move bytes through it; the machine flushes it before every
// wait, pause and exit, and watches its descriptor in its wait.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// What a byte of output is to a purge of the output that has not been written yet.
enum class OutputPart : uint8_t {
  kFirst,     // the first (or only) byte of a character of the door's
  kRest,      // a later byte of the same character: of a UTF-8 glyph, the double of a telnet FFh
  kProtocol,  // the line's own protocol (a telnet negotiation), which a purge keeps
};

// Decides, byte by byte and in order, what a purge keeps of output not written yet: the line's
// protocol, and the later bytes of a character whose first byte has gone out or is kept, so
// that no character reaches the line cut in half.
class PurgeFilter {
 public:
  // kept: the character before the first byte looked at has gone out or is kept.
  explicit PurgeFilter(bool kept = true) : kept_(kept) {}
  bool Keep(OutputPart part) {
    if (part == OutputPart::kProtocol) return true;
    kept_ = part == OutputPart::kRest && kept_;
    return kept_;
  }
  // The last character looked at is kept: its bytes that come later must follow it.
  bool LastKept() const { return kept_; }

 private:
  bool kept_;
};

// How a COM port's line is bound on the host: its kind, where it goes, and the protocols on it
// (the text forms are in line/binding.h). The door layer hands the one a drop file names down.
struct Binding {
  enum class Kind { kStdio, kFd, kTcp, kListen, kTty, kNone };
  Kind kind = Kind::kStdio;
  int fd = -1;       // fd:N
  std::string host;  // tcp: and listen:, without the brackets of an IPv6 literal
  int port = 0;      // tcp: 1 to 65535; listen: 0 to 65535
  std::string path;  // tty:
  bool telnet = false;
  // rlogin on the line: kStdio for a connection handed over on standard input and output,
  // kListen for one waited for; never with telnet.
  bool rlogin = false;
  bool utf8 = false;
  bool cp437 = false;  // code page 437 without asking the caller's terminal
  bool operator==(const Binding&) const = default;
};

// Who an rlogin line's handshake says the caller is, and where the connection came from:
// addresses as text (IPv4 dotted, IPv6 without brackets), localPort the port of this host
// that the connection came in on.
struct RloginCaller {
  std::string clientUser, serverUser, terminalType;
  uint32_t speed = 0;
  std::string peerAddress;
  std::string localAddress;
  int localPort = 0;
  bool operator==(const RloginCaller&) const = default;
};

class Line {
 public:
  virtual ~Line() = default;
  // True when a byte from the line is waiting to be taken.
  virtual bool ByteReady() = 0;
  // The next byte from the line; 0 when none is waiting (test ByteReady first).
  virtual uint8_t TakeByte() = 0;
  // True while the output buffer can take another byte. A line that reads slowly keeps it
  // full, which holds the sender back instead of growing memory.
  virtual bool OutputRoom() = 0;
  // Puts a byte into the output buffer; call only while OutputRoom is true.
  void PutOutput(uint8_t byte, OutputPart part = OutputPart::kFirst) {
    if (part != OutputPart::kProtocol) lastPut_ = byte;
    Put(byte, part);
  }
  // The last byte of the program's own output put on the line (not of its protocol), 0 before
  // the first: whether what was sent last ended its line.
  uint8_t LastPut() const { return lastPut_; }
  // Hands buffered output to the line, as much as it takes without blocking.
  virtual void Flush() = 0;
  // Drops the output not yet handed to the line (what the UART's and the FOSSIL's purge
  // reach: a caller's abort of a listing), except the line's protocol and the rest of a
  // character that has partly gone. True when the character put last is kept, so that what a
  // line above still holds of it must follow; false when that is to be dropped too. A line
  // that holds no output of its own has nothing to drop.
  virtual bool PurgeOutput() { return true; }
  // True while the line is there (the modem's data carrier detect).
  virtual bool Carrier() = 0;
  // The line speed that the port's divisor or the driver's speed call gives.
  virtual void SetSpeed(uint32_t bitsPerSecond) = 0;

  // What the machine's wait watches for this line: its descriptor (-1 for none), for input
  // when it wants more (never while input it already read is still waiting to be taken, so that
  // a caller's unread bytes do not wake a wait again and again), for output while buffered
  // output waits for the descriptor to become writable. A line that writes to another
  // descriptor than it reads from (standard input and output on pipes) names it in outputFd.
  struct WaitInterest {
    int fd = -1;
    bool input = false;
    bool output = false;
    int outputFd = -1;  // -1: output goes to fd
    int wakeInMs = -1;  // the wait ends within this many ms (a held byte's time-out); -1: none
    // Windows: a waitable handle (a socket's event, a COM port's overlapped event), given
    // while the line wants to be woken; the wait waits on it whenever it is given, whatever
    // input and output say (a COM port's tells of its carrier too), and then the machine
    // services the line as after a descriptor woke it. Null on POSIX, and for a line with
    // nothing to wait on.
    void* event = nullptr;
  };
  virtual WaitInterest Interest() const { return {}; }
  // What the machine knows of the line's input that has not been read: mayWait is true when its
  // wait found the descriptor readable (or closed), and after a pause, in which the caller may
  // have sent what nobody looked for; false just before the wait looks for input itself. A line
  // over a descriptor reads it only while input may be waiting, so that no read is made that is
  // known to find nothing; a line over another line passes the word down.
  virtual void InputMayWait(bool mayWait) { (void)mayWait; }

 protected:
  virtual void Put(uint8_t byte, OutputPart part) = 0;

 private:
  uint8_t lastPut_ = 0;
};

}  // namespace platform
