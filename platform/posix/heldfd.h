// The posix wing: the operating system's seam, the one wing that works on raw descriptors and
// signals. It holds these held descriptors, the hang-up signals, the kinds of inherited handles,
// the system clock and the primitives of files, locks, sockets, serial devices, mounts, logs and
// programs, implementing the face's hangup.h, handles.h, clock.h and the headers of face/, which
// are all it may include of the platform. A second system's seam goes beside it with the same
// headers.
//
// Descriptors whose settings the program changes while it runs and shares with other programs:
// the sysop's terminal and the callers' lines (pipes, sockets, pseudo-terminals, serial
// devices). The terminal mode and the file status flags (O_NONBLOCK) are saved as found and put
// back on every way out: when the owner lets go, at exit(), and on the signals that end the
// program, which then take their default course as if they had not been caught.
#pragma once
#include <termios.h>

#include <memory>
#include <string_view>

namespace platform {

// Writes all of the bytes, as far as the descriptor takes them; async-signal-safe.
void WriteFully(int fd, const char* bytes, size_t size);

// The hang-up signals' wake-up (hangup.cpp): the reading end of a pipe into which the first
// hang-up or termination signal writes a byte, so that the machine's wait also ends for a
// signal that came just before it began to block; -1 until CatchHangupSignals. The wait takes
// out what it finds there.
int HangupWakeDescriptor();

class HeldFd {
 public:
  // Saves fd's flags, and its mode when it is a terminal; null when too many are held at once.
  static std::unique_ptr<HeldFd> Take(int fd);
  // Puts everything back as found.
  ~HeldFd();
  HeldFd(const HeldFd&) = delete;
  HeldFd& operator=(const HeldFd&) = delete;

  int Fd() const;
  bool IsTerminal() const;
  // The terminal's mode as it was found (meaningful only for a terminal).
  const termios& Found() const;

  // Puts the terminal in mode and then writes enter; leave is written before the mode as found
  // comes back (at most 31 bytes are kept of it). Again after PutBack, it takes over again.
  void ChangeMode(const termios& mode, std::string_view enter = "", std::string_view leave = "");
  // Sets the terminal's line speed (both ways) in the mode now in force.
  void SetSpeed(speed_t speed);
  // Makes reads and writes on fd return at once (flags put back with the rest).
  void SetNonBlocking();
  // Writes leave and puts the mode and the flags back as found; the hold stays for later use.
  void PutBack();

 private:
  explicit HeldFd(int slot) : slot_(slot) {}
  int slot_;
};

// Makes sure the signals that end the program put every held descriptor back first. Done by
// the first Take; the host machine calls it at its start so that handlers installed later (the
// hang-up signals' own) come before it and pass such a signal on to it.
void InstallPutBackOnSignals();

// Raw mode for a caller's line: eight data bits, bytes as they come in and go out, no echo, no
// line editing, no signals or flow control from the line's characters.
termios RawLineMode(termios mode);

}  // namespace platform
