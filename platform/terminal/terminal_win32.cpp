// The program's console on Windows as the sysop's keyboard and display: a screen buffer of the
// door's own made active at the first use, the text screen written into it as console cells,
// the keys read as console key events, and the buffer, modes and cursor that were found put back
// on every way out.
//
// The console is opened as CONIN$ and CONOUT$, so that it is the console even where the BBS
// gave the door other standard handles. Wine runs the same code: in a terminal (a tmux pane) its
// console turns the terminal's keys into key events with the ALT state and the arrows' scan
// codes, and draws the active buffer's cells on the terminal, each write at once, in the order
// of the writes (which is why the frame's writes are ordered and split as they are: a few
// colour changes are sent wrong by that drawing, see ConsoleFrame::Writes).
#include "platform/terminal/terminal.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/face/hangup.h"
#include "platform/terminal/consolecells.h"
#include "platform/terminal/consolekeys.h"
#include "platform/terminal/framescreen.h"
#include "platform/win32/console.h"

namespace platform {

namespace {

// What was found and what the door made, kept where the put-back of an abrupt end (a second
// break, an unhandled exception, exit()) finds it without the Terminal object.
struct TakenConsole {
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;  // the buffer that was active when the door came
  HANDLE buffer = INVALID_HANDLE_VALUE;  // the door's own
  DWORD foundInMode = 0;
  DWORD foundOutMode = 0;
  CONSOLE_SCREEN_BUFFER_INFO found{};
  CONSOLE_CURSOR_INFO foundCursor{};
  bool alive = false;  // a Terminal holds the console (only one at a time)
  volatile LONG active = 0;  // the door's buffer and modes are in force
};
TakenConsole g_console;
LPTOP_LEVEL_EXCEPTION_FILTER g_previousFilter = nullptr;

// The buffer, the modes, the window and the cursor as found. Safe to run again, and from the
// console's handler thread.
void PutBackFound() {
  if (InterlockedExchange(&g_console.active, 0) == 0) return;
  ::SetConsoleActiveScreenBuffer(g_console.out);
  ::SetConsoleMode(g_console.in, g_console.foundInMode);
  ::SetConsoleMode(g_console.out, g_console.foundOutMode);
  CONSOLE_SCREEN_BUFFER_INFO now{};
  if (::GetConsoleScreenBufferInfo(g_console.out, &now)) {
    const SMALL_RECT& was = g_console.found.srWindow;
    if (now.srWindow.Left != was.Left || now.srWindow.Top != was.Top ||
        now.srWindow.Right != was.Right || now.srWindow.Bottom != was.Bottom) {
      ::SetConsoleScreenBufferSize(g_console.out, g_console.found.dwSize);
      ::SetConsoleWindowInfo(g_console.out, TRUE, &was);
    }
  }
  ::SetConsoleCursorInfo(g_console.out, &g_console.foundCursor);
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* info) {
  PutBackFound();
  return g_previousFilter != nullptr ? g_previousFilter(info) : EXCEPTION_CONTINUE_SEARCH;
}

void PutBackAtExit() {
  PutBackFound();
}

// Every ending that skips the exit steps puts the console back too: the breaks' handler, a
// crash, and exit() from anywhere.
void InstallAbruptPutBack() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetConsolePutBack(PutBackFound);
  g_previousFilter = ::SetUnhandledExceptionFilter(OnUnhandledException);
  std::atexit(PutBackAtExit);
}

// Keys one at a time, no echo, no line editing; Ctrl-C and Ctrl-Break stay the console's breaks
// (the door's hang-up, hangup.cpp). Quick edit goes off: a selection with the mouse would stop
// the door's output until it ended. Window events tell of a new size.
constexpr DWORD kDoorInputMode = ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;

void WriteText(HANDLE buffer, const wchar_t* text, size_t size) {
  while (size > 0) {
    DWORD part = static_cast<DWORD>(std::min<size_t>(size, 4096));
    DWORD written = 0;
    if (!::WriteConsoleW(buffer, text, part, &written, nullptr) || written == 0) return;
    text += written;
    size -= written;
  }
}

}  // namespace

struct Terminal::Host {
  ConsoleFrame frame;
  bool resized = false;  // the console told of a new size: the next frame is whole
  bool gone = false;     // the console's input failed; nothing more is read
  bool cursorKnown = false;
  COORD cursorAt{};
  CONSOLE_CURSOR_INFO cursor{};
  bool rendered = false;   // the door's own screen was shown: it is left when the door ends
  // A monitor's frames of a node's screen (Write), read into cells of their own.
  std::unique_ptr<FrameScreen> written;
};

std::unique_ptr<Terminal> Terminal::Open() {
  if (g_console.alive) return nullptr;
  HANDLE in = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE out = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD inMode = 0, outMode = 0;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  CONSOLE_CURSOR_INFO cursor{};
  bool console = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE &&
                 ::GetConsoleMode(in, &inMode) && ::GetConsoleMode(out, &outMode) &&
                 ::GetConsoleScreenBufferInfo(out, &info) && ::GetConsoleCursorInfo(out, &cursor);
  if (!console) {
    if (in != INVALID_HANDLE_VALUE) ::CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
    return nullptr;
  }
  g_console = TakenConsole{};
  g_console.in = in;
  g_console.out = out;
  g_console.foundInMode = inMode;
  g_console.foundOutMode = outMode;
  g_console.found = info;
  g_console.foundCursor = cursor;
  g_console.alive = true;
  return std::unique_ptr<Terminal>(new Terminal(std::make_unique<Host>()));
}

// The console is no descriptor: none is adopted.
std::unique_ptr<Terminal> Terminal::Adopt(int) {
  return nullptr;
}

Terminal::Terminal(std::unique_ptr<Host> host) : host_(std::move(host)) {}

Terminal::~Terminal() {
  PutBackAsFound();
  if (g_console.buffer != INVALID_HANDLE_VALUE) ::CloseHandle(g_console.buffer);
  ::CloseHandle(g_console.in);
  ::CloseHandle(g_console.out);
  g_console = TakenConsole{};
}

void Terminal::TakeOver() {
  ::SetConsoleMode(g_console.in, kDoorInputMode);
  ::SetConsoleMode(g_console.buffer, ENABLE_PROCESSED_OUTPUT);
  ::SetConsoleActiveScreenBuffer(g_console.buffer);
  InterlockedExchange(&g_console.active, 1);
  host_->frame.Invalidate();
  host_->cursorKnown = false;
}

bool Terminal::Usable() {
  if (restored_ || suspended_) return false;
  if (!started_) {
    started_ = true;
    g_console.buffer = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                   CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (g_console.buffer == INVALID_HANDLE_VALUE) {
      restored_ = true;  // no buffer of its own: the console is left as it is
      return false;
    }
    InstallAbruptPutBack();
    TakeOver();
  }
  return true;
}

// The console's input failed: nothing more is read from it, and the host has hung up, as when
// its window closes.
// The machine's wait on Windows watches the console's handle, which tells no hang-up; a failed
// read of it is one.
void Terminal::HungUp() {
  Lost();
}

void Terminal::Lost() {
  host_->gone = true;
  NoteTerminalHangup();
}

void Terminal::ReadAvailable() {
  // The input handle is signalled while events wait. Looking at it first spares the count of
  // events, which under Wine is a round trip to the console's own process, at every pass of
  // the machine when no key came; the count still decides, as the signal may lag behind it.
  if (host_->gone || ::WaitForSingleObject(g_console.in, 0) != WAIT_OBJECT_0) return;
  while (!host_->gone && codes_.size() < kMaxCodes) {
    DWORD waiting = 0;
    if (!::GetNumberOfConsoleInputEvents(g_console.in, &waiting)) {
      Lost();
      return;
    }
    if (waiting == 0) return;
    INPUT_RECORD records[64];
    DWORD got = 0;
    // Events are waiting, so this read returns at once.
    if (!::ReadConsoleInputW(g_console.in, records, std::min<DWORD>(waiting, 64), &got) ||
        got == 0) {
      Lost();
      return;
    }
    for (DWORD i = 0; i < got; ++i) {
      const INPUT_RECORD& r = records[i];
      if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) host_->resized = true;
      if (r.EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
      ConsoleKeyEvent event;
      event.down = k.bKeyDown != FALSE;
      event.repeat = k.wRepeatCount;
      event.virtualKey = k.wVirtualKeyCode;
      event.scanCode = k.wVirtualScanCode;
      event.character = static_cast<char16_t>(k.uChar.UnicodeChar);
      event.controlKeys = k.dwControlKeyState;
      BiosKey key = ConsoleKeyToBios(event);
      for (int n = 0; n < std::max<int>(event.repeat, 1); ++n)
        for (int c = 0; c < key.count; ++c) codes_.push_back(key.codes[static_cast<size_t>(c)]);
    }
  }
}

bool Terminal::KeyReady() {
  if (!Usable()) return !codes_.empty();
  ReadAvailable();
  return !codes_.empty();
}

uint8_t Terminal::TakeKey() {
  if (!KeyReady()) return 0;
  uint8_t code = codes_.front();
  codes_.pop_front();
  return code;
}

// The console has no escape sequences to wait for, and no descriptor: the wait takes its handle.
int Terminal::InputDescriptor() const {
  return -1;
}

int Terminal::EscapeWaitMs() const {
  return -1;
}

// The wait reads the console's events whenever it ends (Readable): the console is never left
// as found quiet.
void Terminal::Quiet() {}

void* Terminal::InputHandle() const {
  // A full queue of keys is not added to: further events wait in the console.
  bool full = codes_.size() >= kMaxCodes;
  if (restored_ || suspended_ || !started_ || host_->gone || full) return nullptr;
  return g_console.in;
}

void Terminal::Readable() {
  if (InputHandle() != nullptr) ReadAvailable();
}

bool Terminal::IsOn(int fd) const {
  DWORD mode;
  HANDLE handle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
  return fd >= 0 && ::GetConsoleMode(handle, &mode) != 0;
}

// The frames of a node's screen that mfmonitor shows are escape sequences in UTF-8. They are
// read into cells here and written as the door's own screen is, rather than given to the
// console to interpret: Wine 8's console reads few of them and loses its way in the rest (the
// status row's colours came out as text), and consoles before Windows 10 read none.
void Terminal::Write(const std::string& bytes) {
  if (bytes.empty() || !Usable()) return;
  Host& c = *host_;
  if (!c.written) {
    int columns, rows;
    Size(columns, rows);
    c.written = std::make_unique<FrameScreen>(rows);
  }
  c.written->Feed(bytes);
  for (int bells = c.written->TakeBells(); bells > 0; --bells) Bell();
  Draw(c.written->Screen());
}

void Terminal::Size(int& columns, int& rows) const {
  columns = 80;
  rows = 25;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(g_console.out, &info)) {
    columns = info.srWindow.Right - info.srWindow.Left + 1;
    rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  }
}

void Terminal::Render(const TextScreen& screen) {
  if (!Usable()) return;
  host_->rendered = true;
  Draw(screen);
}

void Terminal::Draw(const TextScreen& screen) {
  Host& c = *host_;
  const int rows = screen.Rows();
  if (rows != c.frame.Rows()) {
    // The buffer is the screen: 80 columns by its rows, the window as much of it as fits. A
    // window is first made small enough for the new buffer, as the console refuses a buffer
    // smaller than its window.
    COORD largest = ::GetLargestConsoleWindowSize(g_console.buffer);
    SMALL_RECT small{0, 0, 0, 0};
    ::SetConsoleWindowInfo(g_console.buffer, TRUE, &small);
    ::SetConsoleScreenBufferSize(g_console.buffer, COORD{kColumns, static_cast<SHORT>(rows)});
    SHORT right = static_cast<SHORT>(largest.X > 0 ? std::min<int>(kColumns, largest.X) - 1 : kColumns - 1);
    SHORT bottom = static_cast<SHORT>(largest.Y > 0 ? std::min(rows, static_cast<int>(largest.Y)) - 1 : rows - 1);
    SMALL_RECT window{0, 0, right, bottom};
    ::SetConsoleWindowInfo(g_console.buffer, TRUE, &window);
  }
  if (c.resized) {
    c.resized = false;
    c.frame.Invalidate();  // the console may have rearranged what it showed
  }
  // The changed rows as the frame's writes: one rectangle, or a few where Wine's drawing on a
  // terminal would lose colours (ConsoleFrame::Writes).
  c.frame.Update(screen);
  const std::vector<ConsoleCell>& all = c.frame.Cells();
  std::vector<CHAR_INFO> cells;
  for (const ConsoleWrite& w : c.frame.Writes()) {
    cells.clear();
    for (int row = w.row; row < w.row + w.rows; ++row) {
      for (int col = w.column; col < w.column + w.columns; ++col) {
        const ConsoleCell& from = all[static_cast<size_t>((row - 1) * kColumns + col - 1)];
        CHAR_INFO cell{};
        cell.Char.UnicodeChar = static_cast<WCHAR>(from.ch);
        cell.Attributes = w.settle ? w.attr : from.attr;
        cells.push_back(cell);
      }
    }
    COORD size{static_cast<SHORT>(w.columns), static_cast<SHORT>(w.rows)};
    SMALL_RECT region{static_cast<SHORT>(w.column - 1), static_cast<SHORT>(w.row - 1),
                      static_cast<SHORT>(w.column + w.columns - 2),
                      static_cast<SHORT>(w.row + w.rows - 2)};
    ::WriteConsoleOutputW(g_console.buffer, cells.data(), size, COORD{0, 0}, &region);
  }
  // The cursor: its place, and shown as an underline or a block by its shape, or hidden.
  COORD at{static_cast<SHORT>(screen.CursorColumn() - 1), static_cast<SHORT>(screen.CursorRow() - 1)};
  int lines = std::clamp(screen.CursorEnd() - screen.CursorStart() + 1, 1, 8);
  CONSOLE_CURSOR_INFO cursor{static_cast<DWORD>(std::max(lines * 100 / 8, 1)),
                             screen.CursorVisible() ? TRUE : FALSE};
  if (!c.cursorKnown || at.X != c.cursorAt.X || at.Y != c.cursorAt.Y) {
    ::SetConsoleCursorPosition(g_console.buffer, at);
    c.cursorAt = at;
  }
  if (!c.cursorKnown || cursor.dwSize != c.cursor.dwSize || cursor.bVisible != c.cursor.bVisible) {
    ::SetConsoleCursorInfo(g_console.buffer, &cursor);
    c.cursor = cursor;
  }
  c.cursorKnown = true;
}

void Terminal::Bell() {
  if (Usable()) WriteText(g_console.buffer, L"\a", 1);
}

// The program that the door runs gets the console as it was found.
void Terminal::Suspend() {
  if (restored_ || suspended_) return;
  suspended_ = true;
  if (!started_) return;
  PutBackFound();
}

void Terminal::Resume() {
  if (restored_ || !suspended_) return;
  suspended_ = false;
  if (!started_) return;
  TakeOver();
}

// The program's last screen stays in the console, below what was there before it started, as
// on a terminal.
void Terminal::PutBackAsFound() {
  if (restored_) return;
  bool wasTaken = started_ && !suspended_;
  PutBackFound();
  restored_ = true;
  if (wasTaken && host_->rendered) {
    std::u16string left = host_->frame.Leftover();
    WriteText(g_console.out, reinterpret_cast<const wchar_t*>(left.data()), left.size());
  }
}

int Terminal::TallRows() {
  COORD largest = ::GetLargestConsoleWindowSize(g_console.out);
  return largest.Y >= 50 ? 50 : 25;
}

}  // namespace platform
