// The host's controlling terminal: raw mode, the alternate screen, key decoding, the renderer,
// and putting it all back on every way out.
#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/face/handles.h"
#include "platform/face/hangup.h"
#include "platform/posix/heldfd.h"

namespace platform {

namespace {

// Enters the alternate screen, so the sysop's own screen comes back untouched afterwards.
constexpr char kEnterBytes[] = "\x1b[?1049h";
// Normal colours, cursor shown, main screen.
constexpr char kLeaveBytes[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

// Only one terminal is taken over at a time; SIGWINCH tells it that its size changed.
struct TakenTerminal {
  volatile sig_atomic_t resized = 0;  // SIGWINCH came since the last render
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

}  // namespace

struct Terminal::Host {
  explicit Host(std::unique_ptr<HeldFd> held) : tty(std::move(held)), fd(tty->Fd()) {}
  std::unique_ptr<HeldFd> tty;
  int fd;
  Time quietAt{};     // when the machine's wait last found no key there
  bool gone = false;  // the terminal hung up or its reads failed; nothing more is read
  KeyDecoder decoder;
  Time lastByte{};
  ScreenRenderer renderer;
};

std::unique_ptr<Terminal> Terminal::Open() {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return Adopt(fd);
}

std::unique_ptr<Terminal> Terminal::Adopt(int fd) {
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
  return std::unique_ptr<Terminal>(new Terminal(std::make_unique<Host>(std::move(held))));
}

Terminal::Terminal(std::unique_ptr<Host> host) : host_(std::move(host)) {
  UpdateSize();
}

Terminal::~Terminal() {
  PutBackAsFound();
  host_->tty.reset();
  RemoveResizeHandler();
  g_takenTerminal.fd = -1;
  close(host_->fd);
}

bool Terminal::Usable() {
  if (restored_ || suspended_) return false;
  if (!started_) {
    host_->tty->ChangeMode(RawMode(host_->tty->Found()), kEnterBytes, kLeaveBytes);
    started_ = true;
  }
  return true;
}

void Terminal::Take(const KeyDecoder::Result& result) {
  if (result.status != KeyDecoder::Status::kComplete) return;
  for (int i = 0; i < result.count; ++i) codes_.push_back(result.codes[static_cast<size_t>(i)]);
}

void Terminal::ReadOnce(size_t atMost) {
  unsigned char buffer[256];
  ssize_t got;
  do {
    got = read(host_->fd, buffer, std::min(atMost, sizeof buffer));
  } while (got < 0 && errno == EINTR);
  if (got < 0 && errno == EAGAIN) return;
  if (got <= 0) {  // end of file or EIO: the terminal is gone
    Gone();
    return;
  }
  host_->lastByte = std::chrono::steady_clock::now();
  for (ssize_t i = 0; i < got; ++i) Take(host_->decoder.Feed(buffer[i]));
}

// A terminal that hangs up ends the program as the hang-up signal does, also when that signal
// went elsewhere (a shell that the door ran took the terminal's foreground) or is ignored: no key
// can come from it any more, and a door whose only keyboard it was would wait for ever.
void Terminal::Gone() {
  host_->gone = true;
  NoteTerminalHangup();
}

void Terminal::HungUp() {
  if (InputDescriptor() >= 0) Gone();
}

// Reads only what the terminal already holds, so that it never blocks; a hang-up shows when the
// machine's wait finds the descriptor readable with nothing to read.
void Terminal::ReadAvailable() {
  while (!host_->gone && codes_.size() < kMaxCodes) {
    int waiting = 0;
    if (ioctl(host_->fd, FIONREAD, &waiting) != 0 || waiting <= 0) return;
    ReadOnce(static_cast<size_t>(waiting));
  }
}

void Terminal::ExpireEscape(Time now) {
  if (host_->decoder.Pending() &&
      now - host_->lastByte >= std::chrono::milliseconds(kEscapeTimeoutMs)) {
    Take(host_->decoder.Expire());
  }
}

bool Terminal::KeyReady() {
  if (!Usable()) return !codes_.empty();
  const Time now = std::chrono::steady_clock::now();
  if (now - host_->quietAt >= std::chrono::milliseconds(kQuietMs)) ReadAvailable();
  ExpireEscape(now);
  return !codes_.empty();
}

void Terminal::Quiet() {
  host_->quietAt = std::chrono::steady_clock::now();
}

uint8_t Terminal::TakeKey() {
  if (!KeyReady()) return 0;
  uint8_t code = codes_.front();
  codes_.pop_front();
  return code;
}

int Terminal::InputDescriptor() const {
  // A full queue of keys is not added to: what is typed further waits in the terminal.
  bool full = codes_.size() >= kMaxCodes;
  return host_->gone || restored_ || suspended_ || !started_ || full ? -1 : host_->fd;
}

void* Terminal::InputHandle() const {
  return nullptr;
}

bool Terminal::IsOn(int fd) const {
  return SameTerminal(host_->fd, fd);
}

int Terminal::EscapeWaitMs() const {
  using std::chrono::milliseconds;
  if (restored_ || suspended_ || !host_->decoder.Pending()) return -1;
  auto left = host_->lastByte + milliseconds(kEscapeTimeoutMs) - std::chrono::steady_clock::now();
  // Rounded up, so that a wait never ends just short of its time and comes round again at once.
  return static_cast<int>(std::max<int64_t>(0, std::chrono::ceil<milliseconds>(left).count()));
}

void Terminal::Readable() {
  if (InputDescriptor() < 0) return;
  int waiting = 0;
  if (ioctl(host_->fd, FIONREAD, &waiting) == 0 && waiting > 0) {
    ReadOnce(static_cast<size_t>(waiting));
    ReadAvailable();
    Quiet();  // it has just been found to hold no more
  } else {
    ReadOnce(1);  // readable with nothing held: the read tells end of file or hang-up at once
  }
}

void Terminal::UpdateSize() {
  winsize size{};
  if (ioctl(host_->fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0)
    host_->renderer.SetTerminalSize(size.ws_col, size.ws_row);
}

void Terminal::WriteAll(const std::string& bytes) {
  WriteFully(host_->fd, bytes.data(), bytes.size());
}

void Terminal::Write(const std::string& bytes) {
  if (Usable() && !bytes.empty()) WriteAll(bytes);
}

void Terminal::Size(int& columns, int& rows) const {
  winsize size{};
  columns = 80;
  rows = 25;
  if (ioctl(host_->fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns = size.ws_col;
    rows = size.ws_row;
  }
}

void Terminal::Render(const TextScreen& screen) {
  if (!Usable()) return;
  if (g_takenTerminal.resized) {
    g_takenTerminal.resized = 0;
    UpdateSize();
    host_->renderer.Invalidate();  // the terminal may have rearranged what it showed
  }
  std::string frame = host_->renderer.Frame(screen);
  if (!frame.empty()) WriteAll(frame);
}

void Terminal::Bell() {
  if (Usable()) WriteAll("\a");
}

// A terminal not taken over yet is left as it is, and stays so until its first use.
void Terminal::Suspend() {
  if (restored_ || suspended_) return;
  host_->tty->PutBack();
  host_->decoder.Reset();
  suspended_ = true;
}

void Terminal::Resume() {
  if (restored_ || !suspended_) return;
  suspended_ = false;
  if (!started_) return;
  host_->tty->ChangeMode(RawMode(host_->tty->Found()), kEnterBytes, kLeaveBytes);
  UpdateSize();
  host_->renderer.Invalidate();
}

void Terminal::PutBackAsFound() {
  if (restored_) return;
  bool wasRaw = started_ && !suspended_;
  host_->tty->PutBack();
  restored_ = true;
  // The program's last screen stays on the terminal, below what was there before it started.
  if (wasRaw) WriteAll(host_->renderer.Leftover());
}

int Terminal::TallRows() {
  winsize size{};
  if (ioctl(host_->fd, TIOCGWINSZ, &size) == 0 && size.ws_row >= 50) return 50;
  return 25;
}

}  // namespace platform
