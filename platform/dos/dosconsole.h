// DOS console input on the text screen: waiting for one key, and the buffered line input that
// echoes at the cursor, as programs at the DOS prompt read their answers.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

class Pc;

// The exit code of a program that waits for a key on a machine with no terminal to type on.
constexpr int kNoKeyboardExit = 1;

// Ends the program (kNoKeyboardExit, after a line on standard error) when no key can ever come:
// the machine has no terminal to type on, nor had a keyboard that has gone since. Every wait for a local key asks this first, so a
// program started with no terminal and no caller does not wait in silence for ever.
void EndWithoutKeyboard(Pc& pc);

// Waits (without spinning, on the keyboard alone) for the next keyboard code and returns it; an
// extended key gives 0, and its scan code comes with the next call. The screen is shown first.
// A keyboard that goes away during the wait (a monitor detached) gives ESC (1Bh).
uint8_t WaitKey(Pc& pc);

// Reads one line ended by Enter, echoing at the cursor in the screen's text attribute. BS
// removes the last character (also across a wrapped row); extended keys are ignored; at most
// maxLength characters are kept.
std::string ReadConsoleLine(Pc& pc, size_t maxLength = 255);

// Reads a whole number as a DOS program's numeric input did: blanks and empty lines are passed
// over (each Enter on an empty line reads another line), the number ends at the first blank or
// the end of the line, and the rest of the line is ignored. Returns false when the word is not a
// whole number within -32768..32767 (value is then 0).
[[nodiscard]] bool ReadConsoleNumber(Pc& pc, int16_t& value);

}  // namespace platform
