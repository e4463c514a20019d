// The sysop's console on POSIX: the controlling terminal, held as found (heldfd.h), in raw mode
// on its alternate screen while the door has it; SIGWINCH tells of a new size.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/face/handles.h"
#include "platform/face/sysconsole.h"
#include "platform/posix/heldfd.h"

namespace platform::sys {

namespace {

// Enters the alternate screen, so the sysop's own screen comes back untouched afterwards.
constexpr char kEnterBytes[] = "\x1b[?1049h";
// Normal colours, cursor shown, main screen.
constexpr char kLeaveBytes[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

// Only one terminal is held at a time; SIGWINCH tells it that its size changed.
struct TakenTerminal {
  volatile sig_atomic_t resized = 0;  // SIGWINCH came since the last look
  int fd = -1;
  struct sigaction previousWinch {};
};
TakenTerminal g_takenTerminal;

void OnResize(int) {
  g_takenTerminal.resized = 1;
}

void InstallResizeHandler() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnResize;
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, &g_takenTerminal.previousWinch);
}

void RemoveResizeHandler() {
  sigaction(SIGWINCH, &g_takenTerminal.previousWinch, nullptr);
}

// Raw mode: bytes as typed, one at a time, no echo, and no signals or flow control from keys,
// so that CTRL-C, CTRL-Z, CTRL-S and CTRL-Q reach the program as keys.
termios RawMode(termios mode) {
  mode.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

std::optional<winsize> WindowSize(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return std::nullopt;
  return size;
}

}  // namespace

struct Console {
  explicit Console(std::unique_ptr<HeldFd> held) : tty(std::move(held)), fd(tty->Fd()) {}
  std::unique_ptr<HeldFd> tty;
  int fd;
};

void CloseConsole(Console* console) {
  const int fd = console->fd;
  console->tty.reset();
  RemoveResizeHandler();
  g_takenTerminal.fd = -1;
  close(fd);
  delete console;
}

ConsolePtr OpenConsole() {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return AdoptConsole(fd);
}

ConsolePtr AdoptConsole(int fd) {
  std::unique_ptr<HeldFd> held;
  if (g_takenTerminal.fd < 0 && isatty(fd)) held = HeldFd::Take(fd);
  if (!held || !held->IsTerminal()) {
    held.reset();
    close(fd);
    return nullptr;
  }
  g_takenTerminal.fd = fd;
  g_takenTerminal.resized = 0;
  InstallResizeHandler();
  return ConsolePtr(new Console(std::move(held)));
}

bool TakeConsole(Console& console) {
  console.tty->ChangeMode(RawMode(console.tty->Found()), kEnterBytes, kLeaveBytes);
  return true;
}

void PutConsoleBack(Console& console) {
  console.tty->PutBack();
}

bool ConsoleTakesCells() {
  return false;
}

Result<size_t, ConsoleGone> ConsoleHeld(Console& console) {
  int waiting = 0;
  if (ioctl(console.fd, FIONREAD, &waiting) != 0 || waiting <= 0) return size_t{0};
  return static_cast<size_t>(waiting);
}

Result<void, ConsoleGone> TakeConsoleInput(Console& console, size_t atMost, ConsoleInput& into) {
  char buffer[256];
  ssize_t got;
  do {
    got = read(console.fd, buffer, std::min(atMost, sizeof buffer));
  } while (got < 0 && errno == EINTR);
  if (got < 0 && errno == EAGAIN) return {};
  if (got <= 0) return Fail(ConsoleGone{});  // end of file or EIO: the terminal is gone
  into.bytes.append(buffer, static_cast<size_t>(got));
  return {};
}

bool ConsoleResized(Console&) {
  if (!g_takenTerminal.resized) return false;
  g_takenTerminal.resized = 0;
  return true;
}

std::optional<ConsoleExtent> ConsoleSize(const Console& console) {
  std::optional<winsize> size = WindowSize(console.fd);
  if (!size || size->ws_col == 0 || size->ws_row == 0) return std::nullopt;
  return ConsoleExtent{size->ws_col, size->ws_row};
}

int ConsoleMostRows(const Console& console) {
  std::optional<winsize> size = WindowSize(console.fd);
  return size ? size->ws_row : 0;
}

int ConsoleDescriptor(const Console& console) {
  return console.fd;
}

void* ConsoleInputHandle(const Console&) {
  return nullptr;
}

bool ConsoleIsOn(const Console& console, int fd) {
  return SameTerminal(console.fd, fd);
}

void WriteConsoleBytes(Console& console, std::string_view bytes) {
  WriteFully(console.fd, bytes.data(), bytes.size());
}

// A terminal takes no cells (ConsoleTakesCells): its screen is drawn in bytes.
void SetConsoleRows(Console&, int) {}
void WriteConsoleCells(Console&, const ConsoleCellRun&) {}
void PlaceConsoleCursor(Console&, int, int) {}
void ShapeConsoleCursor(Console&, int, bool) {}

}  // namespace platform::sys
