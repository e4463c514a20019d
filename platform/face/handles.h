// What the host handed the program on its descriptors: a BBS that passes its caller's
// connection as a numbered handle (an inherited socket, a serial device) names it in its drop
// file, and the door asks what that number is before it takes it as the caller's line.
#pragma once

namespace platform {

enum class HandleKind {
  kNotOpen,   // no such open descriptor
  kSocket,    // a socket: never the sysop's keyboard, so a caller
  kTerminal,  // a terminal device (a serial line or a pseudo-terminal)
  kPipe,      // a pipe or a named pipe
  kOther,     // a file or another device: no caller's line
};

// What descriptor fd is; kNotOpen for a negative number.
HandleKind KindOfHandle(int fd);

// True when descriptor fd is the program's own rather than one the host handed it for a caller:
// one the program opened itself, or its standard error where that is not also its standard
// input or output (a host that puts the caller on all three). Every descriptor the platform
// opens is close-on-exec, so that programs it runs inherit none; one the host handed over came
// through exec and cannot be, which is how the two are told apart.
bool IsOwnHandle(int fd);

// True when both descriptors are on one terminal device. The controlling terminal opened as
// /dev/tty counts as the device it stands for; descriptors that are no terminal are on none.
// The platform's one test for "the same terminal".
bool SameTerminal(int a, int b);

// True when descriptor fd is on the program's controlling terminal, the one the sysop sits at
// (or a caller whom the host put there).
bool IsControllingTerminal(int fd);

// True when standard input is the program's controlling terminal.
bool StdinIsControllingTerminal();

// The numbers of the program's standard input and output: descriptors 0 and 1, or the
// standard handles' values on Windows.
int StandardInputHandle();
int StandardOutputHandle();

// True when fd is an open descriptor (handle); false for a negative number.
bool HandleIsOpen(int fd);

// True when fd is a serial line (a terminal device on POSIX, a COM port on Windows), which a
// caller's line drives with its speed and its carrier.
bool IsSerialDevice(int fd);

// True where a caller may be put on the program's own terminal, which the door then leaves to
// him (POSIX); false where that terminal, the console, is the sysop's alone (Windows).
bool CallerMayUseOwnTerminal();

// True where the handles a host passes are Windows handles (a COM port's among them), false
// where they are POSIX descriptors.
bool HandlesAreWindows();

}  // namespace platform
