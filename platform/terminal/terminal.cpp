// The sysop's terminal over the system's console (sysconsole.h): taking it over at its first
// use and putting it back, its keys (a terminal's bytes through the key decoder, a console's key
// events through consolekeys.h), and the screen drawn in bytes by the renderer or in cells by
// the console frame, whichever the console takes.
//
// On a console that takes cells (Windows' console; Wine draws it on a terminal, each write at
// once, in the order of the writes) the frame's writes are ordered and split as they are because
// a few colour changes are sent wrong by that drawing (see ConsoleFrame::Writes).
#include "platform/terminal/terminal.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/face/hangup.h"
#include "platform/face/sysconsole.h"
#include "platform/face/syswait.h"
#include "platform/terminal/consolecells.h"
#include "platform/terminal/consolekeys.h"
#include "platform/terminal/framescreen.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// A cell console's text as UTF-8, which the console's byte writes take (every glyph lies in the
// basic plane).
std::string Utf8Text(std::u16string_view text) {
  std::string bytes;
  for (char16_t c : text) {
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if (c < 0x800) {
      bytes += static_cast<char>(0xC0 | c >> 6);
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      bytes += static_cast<char>(0xE0 | c >> 12);
      bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return bytes;
}

}  // namespace

struct Terminal::Parts {
  explicit Parts(sys::ConsolePtr held) : console(std::move(held)) {}
  sys::ConsolePtr console;
  bool gone = false;            // the console hung up or its reads failed; nothing more is read
  Clock::time_point quietAt{};  // when the machine's wait last found no key there
  KeyDecoder decoder;           // a terminal's bytes
  Clock::time_point lastByte{};
  // A terminal's screen, drawn in bytes.
  ScreenRenderer renderer;
  // A cell console's screen, and the cursor last set on it.
  ConsoleFrame frame;
  bool cursorKnown = false;
  int cursorColumn = 0, cursorRow = 0, cursorPercent = 0;
  bool cursorVisible = false;
  bool rendered = false;  // the door's own screen was shown: it is left when the door ends
  // A monitor's frames of a node's screen (Write), read into cells of their own.
  std::unique_ptr<FrameScreen> written;
};

std::unique_ptr<Terminal> Terminal::Open() {
  sys::ConsolePtr console = sys::OpenConsole();
  if (!console) return nullptr;
  return std::unique_ptr<Terminal>(new Terminal(std::make_unique<Parts>(std::move(console))));
}

std::unique_ptr<Terminal> Terminal::Adopt(int fd) {
  sys::ConsolePtr console = sys::AdoptConsole(fd);
  if (!console) return nullptr;
  return std::unique_ptr<Terminal>(new Terminal(std::make_unique<Parts>(std::move(console))));
}

Terminal::Terminal(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {
  UpdateSize();
}

Terminal::~Terminal() {
  PutBackAsFound();
}

bool Terminal::Usable() {
  if (restored_ || suspended_) return false;
  if (!started_) {
    started_ = true;
    if (!sys::TakeConsole(*parts_->console)) {
      restored_ = true;  // the console cannot be had: it is left as it is
      return false;
    }
  }
  return true;
}

void Terminal::Take(const KeyDecoder::Result& result) {
  if (result.status != KeyDecoder::Status::kComplete) return;
  for (int i = 0; i < result.count; ++i) codes_.push_back(result.codes[static_cast<size_t>(i)]);
}

void Terminal::ReadOnce(size_t atMost) {
  sys::ConsoleInput got;
  if (!sys::TakeConsoleInput(*parts_->console, atMost, got)) {
    Gone();
    return;
  }
  if (!got.bytes.empty()) parts_->lastByte = Clock::now();
  for (char byte : got.bytes) Take(parts_->decoder.Feed(static_cast<uint8_t>(byte)));
  for (const ConsoleKeyEvent& event : got.keys) {
    BiosKey key = ConsoleKeyToBios(event);
    for (int n = 0; n < std::max<int>(event.repeat, 1); ++n)
      for (int c = 0; c < key.count; ++c) codes_.push_back(key.codes[static_cast<size_t>(c)]);
  }
}

// A terminal that hangs up ends the program as the hang-up signal does, also when that signal
// went elsewhere (a shell that the door ran took the terminal's foreground) or is ignored: no key
// can come from it any more, and a door whose only keyboard it was would wait for ever. A
// console whose input fails is gone as when its window closes.
void Terminal::Gone() {
  parts_->gone = true;
  NoteTerminalHangup();
}

void Terminal::HungUp() {
  if (Watched()) Gone();
}

// Reads only what the console already holds, so that it never blocks; a terminal's hang-up
// shows when the machine's wait finds it readable with nothing to read.
void Terminal::ReadAvailable() {
  while (!parts_->gone && codes_.size() < kMaxCodes) {
    Result<size_t, sys::ConsoleGone> held = sys::ConsoleHeld(*parts_->console);
    if (!held) {
      Gone();
      return;
    }
    if (*held == 0) return;
    ReadOnce(*held);
  }
}

void Terminal::ExpireEscape(Clock::time_point now) {
  if (parts_->decoder.Pending() &&
      now - parts_->lastByte >= std::chrono::milliseconds(kEscapeTimeoutMs)) {
    Take(parts_->decoder.Expire());
  }
}

bool Terminal::KeyReady() {
  if (!Usable()) return !codes_.empty();
  const Clock::time_point now = Clock::now();
  if (now - parts_->quietAt >= std::chrono::milliseconds(kQuietMs)) ReadAvailable();
  ExpireEscape(now);
  return !codes_.empty();
}

// Only a wait that tells which entry is ready has found the console quiet; one that only wakes
// (Windows') reads the console whenever it ends (Readable).
void Terminal::Quiet() {
  if (sys::WaitTellsEachEntry()) parts_->quietAt = Clock::now();
}

uint8_t Terminal::TakeKey() {
  if (!KeyReady()) return 0;
  uint8_t code = codes_.front();
  codes_.pop_front();
  return code;
}

// A full queue of keys is not added to: what is typed further waits in the console.
bool Terminal::Watched() const {
  bool full = codes_.size() >= kMaxCodes;
  return !(parts_->gone || restored_ || suspended_ || !started_ || full);
}

int Terminal::InputDescriptor() const {
  return Watched() ? sys::ConsoleDescriptor(*parts_->console) : -1;
}

void* Terminal::InputHandle() const {
  return Watched() ? sys::ConsoleInputHandle(*parts_->console) : nullptr;
}

bool Terminal::IsOn(int fd) const {
  return sys::ConsoleIsOn(*parts_->console, fd);
}

// A console has no escape sequences to wait for: its decoder is never fed.
int Terminal::EscapeWaitMs() const {
  using std::chrono::milliseconds;
  if (restored_ || suspended_ || !parts_->decoder.Pending()) return -1;
  auto left = parts_->lastByte + milliseconds(kEscapeTimeoutMs) - Clock::now();
  // Rounded up, so that a wait never ends just short of its time and comes round again at once.
  return static_cast<int>(std::max<int64_t>(0, std::chrono::ceil<milliseconds>(left).count()));
}

void Terminal::Readable() {
  if (!Watched()) return;
  // Where the wait tells that the console woke it, a console found readable with nothing held
  // has ended or hung up: one read tells so at once.
  if (sys::WaitTellsEachEntry()) {
    Result<size_t, sys::ConsoleGone> held = sys::ConsoleHeld(*parts_->console);
    if (held && *held == 0) {
      ReadOnce(1);
      return;
    }
  }
  ReadAvailable();
  Quiet();  // it has just been found to hold no more
}

void Terminal::UpdateSize() {
  if (std::optional<sys::ConsoleExtent> size = sys::ConsoleSize(*parts_->console))
    parts_->renderer.SetTerminalSize(size->columns, size->rows);
}

// A monitor's frames of a node's screen are escape sequences in UTF-8. A console that takes
// cells has them read into cells here and written as the door's own screen is, rather than
// given to the console to interpret: Wine 8's console reads few of them and loses its way in
// the rest (the status row's colours came out as text), and consoles before Windows 10 read
// none.
void Terminal::Write(const std::string& bytes) {
  if (!sys::ConsoleTakesCells()) {
    if (Usable() && !bytes.empty()) sys::WriteConsoleBytes(*parts_->console, bytes);
    return;
  }
  if (bytes.empty() || !Usable()) return;
  Parts& p = *parts_;
  if (!p.written) {
    int columns, rows;
    Size(columns, rows);
    p.written = std::make_unique<FrameScreen>(rows);
  }
  p.written->Feed(bytes);
  for (int bells = p.written->TakeBells(); bells > 0; --bells) Bell();
  Draw(p.written->Screen());
}

void Terminal::Size(int& columns, int& rows) const {
  columns = 80;
  rows = 25;
  if (std::optional<sys::ConsoleExtent> size = sys::ConsoleSize(*parts_->console)) {
    columns = size->columns;
    rows = size->rows;
  }
}

void Terminal::Render(const TextScreen& screen) {
  if (!Usable()) return;
  Parts& p = *parts_;
  p.rendered = true;
  if (sys::ConsoleTakesCells()) {
    Draw(screen);
    return;
  }
  if (sys::ConsoleResized(*p.console)) {
    UpdateSize();
    p.renderer.Invalidate();  // the terminal may have rearranged what it showed
  }
  std::string frame = p.renderer.Frame(screen);
  if (!frame.empty()) sys::WriteConsoleBytes(*p.console, frame);
}

void Terminal::Draw(const TextScreen& screen) {
  Parts& p = *parts_;
  sys::Console& console = *p.console;
  if (screen.Rows() != p.frame.Rows()) sys::SetConsoleRows(console, screen.Rows());
  if (sys::ConsoleResized(console)) p.frame.Invalidate();  // it may have rearranged what it showed
  // The changed rows as the frame's writes: one rectangle, or a few where Wine's drawing on a
  // terminal would lose colours (ConsoleFrame::Writes).
  p.frame.Update(screen);
  const std::vector<ConsoleCell>& all = p.frame.Cells();
  std::vector<char16_t> chars;
  std::vector<uint16_t> attrs;
  for (const ConsoleWrite& w : p.frame.Writes()) {
    chars.clear();
    attrs.clear();
    for (int row = w.row; row < w.row + w.rows; ++row) {
      for (int col = w.column; col < w.column + w.columns; ++col) {
        const ConsoleCell& from = all[static_cast<size_t>((row - 1) * kColumns + col - 1)];
        chars.push_back(from.ch);
        attrs.push_back(w.settle ? w.attr : from.attr);
      }
    }
    sys::WriteConsoleCells(console, sys::ConsoleCellRun{w.column, w.row, w.columns, w.rows,
                                                        chars.data(), attrs.data()});
  }
  // The cursor: its place, and shown as an underline or a block by its shape, or hidden.
  const int column = screen.CursorColumn(), row = screen.CursorRow();
  const int lines = std::clamp(screen.CursorEnd() - screen.CursorStart() + 1, 1, 8);
  const int percent = std::max(lines * 100 / 8, 1);
  const bool visible = screen.CursorVisible();
  if (!p.cursorKnown || column != p.cursorColumn || row != p.cursorRow) {
    sys::PlaceConsoleCursor(console, column, row);
    p.cursorColumn = column;
    p.cursorRow = row;
  }
  if (!p.cursorKnown || percent != p.cursorPercent || visible != p.cursorVisible) {
    sys::ShapeConsoleCursor(console, percent, visible);
    p.cursorPercent = percent;
    p.cursorVisible = visible;
  }
  p.cursorKnown = true;
}

void Terminal::Bell() {
  if (Usable()) sys::WriteConsoleBytes(*parts_->console, "\a");
}

// A terminal not taken over yet is left as it is, and stays so until its first use; the program
// that the door runs gets the console as it was found.
void Terminal::Suspend() {
  if (restored_ || suspended_) return;
  sys::PutConsoleBack(*parts_->console);
  parts_->decoder.Reset();
  suspended_ = true;
}

void Terminal::Resume() {
  if (restored_ || !suspended_) return;
  suspended_ = false;
  if (!started_) return;
  Parts& p = *parts_;
  sys::TakeConsole(*p.console);
  UpdateSize();
  p.renderer.Invalidate();
  p.frame.Invalidate();
  p.cursorKnown = false;
}

// The program's last screen stays on the terminal, below what was there before it started.
void Terminal::PutBackAsFound() {
  if (restored_) return;
  Parts& p = *parts_;
  bool wasTaken = started_ && !suspended_;
  sys::PutConsoleBack(*p.console);
  restored_ = true;
  if (!wasTaken) return;
  if (!sys::ConsoleTakesCells()) {
    sys::WriteConsoleBytes(*p.console, p.renderer.Leftover());
  } else if (p.rendered) {
    sys::WriteConsoleBytes(*p.console, Utf8Text(p.frame.Leftover()));
  }
}

int Terminal::TallRows() {
  return sys::ConsoleMostRows(*parts_->console) >= 50 ? 50 : 25;
}

}  // namespace platform
