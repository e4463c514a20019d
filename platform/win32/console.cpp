// The sysop's console on Windows: the program's console, opened as CONIN$ and CONOUT$ so that
// it is the console even where the BBS gave the door other standard handles; its input mode
// changed and a screen buffer of the door's own made active at the first use, its keys read as
// key events, and the buffer, modes, window and cursor that were found put back on every way
// out, the contents with them, as the found buffer is never written while the door has the
// console.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/face/sysconsole.h"
#include "platform/win32/console.h"

namespace platform::sys {

namespace {

// What was found and what the door made, kept where the put-back of an abrupt end (a second
// break, an unhandled exception, exit()) finds it without the console's hold.
struct TakenConsole {
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;     // the buffer that was active when the door came
  HANDLE buffer = INVALID_HANDLE_VALUE;  // the door's own
  DWORD foundInMode = 0;
  DWORD foundOutMode = 0;
  CONSOLE_SCREEN_BUFFER_INFO found{};
  CONSOLE_CURSOR_INFO foundCursor{};
  bool alive = false;        // a hold of the console is alive (only one at a time)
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
constexpr DWORD kDoorInputMode =
    ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;

// The console's columns: the PC's text screen.
constexpr SHORT kColumns = 80;

}  // namespace

struct Console {
  bool resized = false;  // the console told of a new size since the last look
};

void CloseConsole(Console* console) {
  if (g_console.buffer != INVALID_HANDLE_VALUE) ::CloseHandle(g_console.buffer);
  ::CloseHandle(g_console.in);
  ::CloseHandle(g_console.out);
  g_console = TakenConsole{};
  delete console;
}

ConsolePtr OpenConsole() {
  if (g_console.alive) return nullptr;
  HANDLE in = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE out =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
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
  g_console = TakenConsole{.in = in,
                           .out = out,
                           .foundInMode = inMode,
                           .foundOutMode = outMode,
                           .found = info,
                           .foundCursor = cursor,
                           .alive = true};
  return ConsolePtr(new Console);
}

// The console is no descriptor: none is adopted.
ConsolePtr AdoptConsole(int) {
  return nullptr;
}

bool TakeConsole(Console&) {
  if (g_console.buffer == INVALID_HANDLE_VALUE) {
    g_console.buffer = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                   CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (g_console.buffer == INVALID_HANDLE_VALUE) return false;
    InstallAbruptPutBack();
  }
  ::SetConsoleMode(g_console.in, kDoorInputMode);
  ::SetConsoleMode(g_console.buffer, ENABLE_PROCESSED_OUTPUT);
  ::SetConsoleActiveScreenBuffer(g_console.buffer);
  InterlockedExchange(&g_console.active, 1);
  return true;
}

void PutConsoleBack(Console&) {
  PutBackFound();
}

bool ConsoleTakesCells() {
  return true;
}

// The input handle is signalled while events wait. Looking at it first spares the count of
// events, which under Wine is a round trip to the console's own process, at every pass of the
// machine when no key came; the count still decides, as the signal may lag behind it.
Result<size_t, ConsoleGone> ConsoleHeld(Console&) {
  if (::WaitForSingleObject(g_console.in, 0) != WAIT_OBJECT_0) return size_t{0};
  DWORD waiting = 0;
  if (!::GetNumberOfConsoleInputEvents(g_console.in, &waiting)) return Fail(ConsoleGone{});
  return static_cast<size_t>(waiting);
}

// Only when events are waiting: the read then returns at once.
Result<void, ConsoleGone> TakeConsoleInput(Console& console, size_t atMost, ConsoleInput& into) {
  INPUT_RECORD records[64];
  DWORD got = 0;
  if (!::ReadConsoleInputW(g_console.in, records,
                           static_cast<DWORD>(std::min<size_t>(atMost, 64)), &got) ||
      got == 0) {
    return Fail(ConsoleGone{});
  }
  for (DWORD i = 0; i < got; ++i) {
    const INPUT_RECORD& r = records[i];
    if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) console.resized = true;
    if (r.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
    ConsoleKey key;
    key.down = k.bKeyDown != FALSE;
    key.repeat = k.wRepeatCount;
    key.virtualKey = k.wVirtualKeyCode;
    key.scanCode = k.wVirtualScanCode;
    key.character = static_cast<char16_t>(k.uChar.UnicodeChar);
    key.controlKeys = k.dwControlKeyState;
    into.keys.push_back(key);
  }
  return {};
}

bool ConsoleResized(Console& console) {
  bool resized = console.resized;
  console.resized = false;
  return resized;
}

std::optional<ConsoleExtent> ConsoleSize(const Console&) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(g_console.out, &info)) return std::nullopt;
  return ConsoleExtent{info.srWindow.Right - info.srWindow.Left + 1,
                       info.srWindow.Bottom - info.srWindow.Top + 1};
}

int ConsoleMostRows(const Console&) {
  return ::GetLargestConsoleWindowSize(g_console.out).Y;
}

// The console has no descriptor: the wait takes its handle.
int ConsoleDescriptor(const Console&) {
  return -1;
}

void* ConsoleInputHandle(const Console&) {
  return g_console.in;
}

bool ConsoleIsOn(const Console&, int fd) {
  DWORD mode;
  HANDLE handle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
  return fd >= 0 && ::GetConsoleMode(handle, &mode) != 0;
}

// UTF-8 to the buffer shown now: the door's own while it has the console, the found one after.
void WriteConsoleBytes(Console&, std::string_view bytes) {
  if (bytes.empty()) return;
  HANDLE shown = g_console.active ? g_console.buffer : g_console.out;
  std::wstring text(bytes.size(), L'\0');
  int length = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                     text.data(), static_cast<int>(text.size()));
  const wchar_t* at = text.data();
  size_t size = length > 0 ? static_cast<size_t>(length) : 0;
  while (size > 0) {
    DWORD part = static_cast<DWORD>(std::min<size_t>(size, 4096));
    DWORD written = 0;
    if (!::WriteConsoleW(shown, at, part, &written, nullptr) || written == 0) return;
    at += written;
    size -= written;
  }
}

// The buffer is the screen: 80 columns by its rows, the window as much of it as fits. A window
// is first made small enough for the new buffer, as the console refuses a buffer smaller than
// its window.
void SetConsoleRows(Console&, int rows) {
  COORD largest = ::GetLargestConsoleWindowSize(g_console.buffer);
  SMALL_RECT small{0, 0, 0, 0};
  ::SetConsoleWindowInfo(g_console.buffer, TRUE, &small);
  ::SetConsoleScreenBufferSize(g_console.buffer, COORD{kColumns, static_cast<SHORT>(rows)});
  SHORT right =
      static_cast<SHORT>(largest.X > 0 ? std::min<int>(kColumns, largest.X) - 1 : kColumns - 1);
  SHORT bottom = static_cast<SHORT>(
      largest.Y > 0 ? std::min(rows, static_cast<int>(largest.Y)) - 1 : rows - 1);
  SMALL_RECT window{0, 0, right, bottom};
  ::SetConsoleWindowInfo(g_console.buffer, TRUE, &window);
}

void WriteConsoleCells(Console&, const ConsoleCellRun& run) {
  std::vector<CHAR_INFO> cells(static_cast<size_t>(run.columns * run.rows));
  for (size_t i = 0; i < cells.size(); ++i) {
    cells[i].Char.UnicodeChar = static_cast<WCHAR>(run.chars[i]);
    cells[i].Attributes = run.attrs[i];
  }
  COORD size{static_cast<SHORT>(run.columns), static_cast<SHORT>(run.rows)};
  SMALL_RECT region{static_cast<SHORT>(run.column - 1), static_cast<SHORT>(run.row - 1),
                    static_cast<SHORT>(run.column + run.columns - 2),
                    static_cast<SHORT>(run.row + run.rows - 2)};
  ::WriteConsoleOutputW(g_console.buffer, cells.data(), size, COORD{0, 0}, &region);
}

void PlaceConsoleCursor(Console&, int column, int row) {
  ::SetConsoleCursorPosition(g_console.buffer,
                             COORD{static_cast<SHORT>(column - 1), static_cast<SHORT>(row - 1)});
}

void ShapeConsoleCursor(Console&, int percent, bool visible) {
  CONSOLE_CURSOR_INFO cursor{static_cast<DWORD>(percent), visible ? TRUE : FALSE};
  ::SetConsoleCursorInfo(g_console.buffer, &cursor);
}

}  // namespace platform::sys
