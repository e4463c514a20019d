// The operating system's primitives for the sysop's console, which the terminal (terminal.h) is
// built on: the controlling terminal on POSIX, a terminal descriptor in raw mode on its alternate
// screen that takes bytes and gives the bytes typed; the program's console on Windows, a screen
// buffer of the door's own that takes cells and gives key events.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/face/syshold.h"
#include "platform/result.h"

namespace platform::sys {

// The system's hold on the console, and its letting go (the descriptors or handles closed, what
// was installed for it taken out; putting it back as found is PutConsoleBack's).
struct Console;
void CloseConsole(Console* console);
using ConsolePtr = Hold<Console, CloseConsole>;

// Opens the console, to be taken over at its first use: the controlling terminal (/dev/tty), or
// CONIN$ and CONOUT$ whatever the standard handles are; null when there is none or another hold
// of it is alive (only one at a time).
ConsolePtr OpenConsole();
// The same for a terminal descriptor, which is the hold's from then on (closed when it ends);
// null, with fd closed, when it is no terminal or another hold is alive. Windows: always null,
// as the console is no descriptor.
ConsolePtr AdoptConsole(int fd);

// Puts the console in the door's modes (keys one at a time, no echo, no line editing; on POSIX
// no signals from keys) on a screen of the door's own; again after PutConsoleBack, it takes over
// again. False when the console cannot be had at all (Windows: no buffer of its own could be
// made); it is then left as found.
bool TakeConsole(Console& console);
// Puts the modes and the screen back as found; safe to run again.
void PutConsoleBack(Console& console);

// True where the console's screen takes cells (Windows' console), false where it takes bytes
// with escape sequences (a terminal). The cell primitives below are the cell console's.
bool ConsoleTakesCells();

// What the console gives as typed: a terminal's bytes, or a console's key events.
struct ConsoleKey {
  bool down = true;
  uint16_t repeat = 1;      // presses that this one event stands for
  uint16_t virtualKey = 0;  // 0 where the console could not tell the key (Wine, for some)
  uint16_t scanCode = 0;
  char16_t character = 0;  // what the key typed; 0 for none
  uint32_t controlKeys = 0;
};
struct ConsoleInput {
  std::string bytes;
  std::vector<ConsoleKey> keys;
};
struct ConsoleGone {};  // the console hung up, or its input failed: nothing more comes
// How much input the console holds now (bytes, or events), without waiting; 0 when none, or
// when it cannot tell.
Result<size_t, ConsoleGone> ConsoleHeld(Console& console);
// Reads at most atMost bytes or events into into; where it holds none, waits for one (the wait
// has found the console readable: a terminal then tells its end at once).
Result<void, ConsoleGone> TakeConsoleInput(Console& console, size_t atMost, ConsoleInput& into);
// True, once, after the console's size has changed (a terminal's SIGWINCH, a console's window
// event).
bool ConsoleResized(Console& console);

// The console's columns and rows as shown now, when it can tell.
struct ConsoleExtent {
  int columns = 0;
  int rows = 0;
};
std::optional<ConsoleExtent> ConsoleSize(const Console& console);
// The most rows it could show: a terminal's rows now, a console's largest window.
int ConsoleMostRows(const Console& console);

// What the machine's wait watches for keys: the descriptor (POSIX; -1 on Windows), or the input
// handle, signalled while events wait (Windows; null on POSIX).
int ConsoleDescriptor(const Console& console);
void* ConsoleInputHandle(const Console& console);
// True when fd is on this very console: a descriptor on the same terminal, or on Windows the
// handle of a console.
bool ConsoleIsOn(const Console& console, int fd);

// Writes bytes (UTF-8 text and controls; a terminal's escape sequences) to the screen shown now,
// at its cursor, as far as it takes them: a terminal's frames, a bell, the last screen left
// below the found one.
void WriteConsoleBytes(Console& console, std::string_view bytes);

// A cell console's own screen: made rows by 80 columns, the window as much of it as fits.
void SetConsoleRows(Console& console, int rows);
// Writes a rectangle of cells (a character in UTF-16 and a PC attribute each, row by row) with
// its top left at column, row (from 1).
struct ConsoleCellRun {
  int column = 1, row = 1, columns = 0, rows = 0;
  const char16_t* chars = nullptr;
  const uint16_t* attrs = nullptr;
};
void WriteConsoleCells(Console& console, const ConsoleCellRun& run);
// Places the cursor (column, row from 1), and shows it percent full of its cell, or hides it.
void PlaceConsoleCursor(Console& console, int column, int row);
void ShapeConsoleCursor(Console& console, int percent, bool visible);

}  // namespace platform::sys
