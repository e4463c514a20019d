// The console: every character the door shows and every key it reads. Output goes to the
// caller over the link (unless local) and to the local window; input merges the caller's
// characters and the sysop's keys, doing the waiting duties while it waits.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace door {

struct Door;

// Key codes the console deals in.
constexpr uint8_t kCtrlA = 1, kCtrlC = 3, kCtrlD = 4, kCtrlE = 5, kBell = 7, kBackspace = 8,
                  kTab = 9, kLineFeed = 10, kCtrlK = 11, kFormFeed = 12, kEnter = 13, kCtrlN = 14,
                  kCtrlS = 19, kCtrlX = 24, kCtrlZ = 26, kEscape = 27, kDelete = 127;

// A name as every screen shows it (scores, champion, board, status row, monitor list): each
// control code, 00h to 1Fh and 7Fh, as ".", as typed lines store them; code page 437's
// characters from 80h on stay. Names come from drop files and other callers, and a control code
// in one would reach the next caller's terminal as a command. The files keep the name's bytes.
std::string ShownName(std::string_view name);

// Shows the text on both sides, no line end.
void PutText(Door& door, std::string_view text);
// Sends the text to the caller only (nothing in local mode), in the caller's terminal's terms.
void RemoteText(Door& door, std::string_view text);
// Shows the text and a line end on both sides; counts the line for the page pause.
void PutLine(Door& door, std::string_view text);
// The "<More>" prompt after every 23rd line, while the page pause is on.
void PagePause(Door& door);
void SetForeColor(Door& door, int colour);
void SetBackColor(Door& door, int colour);
// 1-based, column first; sent to the caller whatever ansiOn says.
void CursorTo(Door& door, int column, int row);
// Clears the caller's screen (FF, and for an ANSI caller ESC[H ESC[2J) and the local window.
void ClearDisplay(Door& door);
// The formatted output stream: every character written goes to PutText.
std::ostream& DoorOutput(Door& door);

// One key from either side, with the waiting duties and the caller's cursor keys decoded
// (up Ctrl-E, down Ctrl-X, right Ctrl-D, left Ctrl-S) and the caller's DEL taken as BS. Never 0
// or 1.
uint8_t GetKey(Door& door);
// One typed line with echo and command stacking.
std::string GetLine(Door& door);
// GetLine, then its number by the number rule, kept to 16 bits.
int16_t GetNumber(Door& door);

}  // namespace door
