// The door's log: one line per event of a visit (its start, a game's result, its end and why),
// appended to the file that the control file's LOGFILE names. Several nodes append to one log:
// each line is built whole and written at once. A log that cannot be written never ends a visit.
//
//   2026-12-21 05:02:31 node 3 start: JOHN SMITH, DOOR32, line fd:5,telnet on COM1 (fossil),
//                       ANSI, 60 minutes
//   2026-12-21 05:10:02 node 3 game: John Smith, 5 rounds, bet 10, balance 1040, total 2113,
//                       new champion
//   2026-12-21 05:12:40 node 3 end: quit
//
// (each line is one line in the file; it is wrapped here).
#pragma once
#include <string>
#include <string_view>

#include "platform/face/clock.h"
#include "platform/program.h"

namespace door {

struct Door;

// One line of the log: the local date and time, the node and the event, with every control
// code of the event (00h to 1Fh, 7Fh, and the C1 controls 80h to 9Fh, raw or in UTF-8) as ".",
// so that what a caller typed into a name cannot begin a line of its own or steer the terminal
// of a sysop who reads the log.
std::string LogLine(const platform::Date& date, const platform::TimeOfDay& time, int node,
                    std::string_view event);
// Appends the event's line to the log, when there is one. The first failure to write it is
// kept for standard error at the end of the program; later ones pass in silence.
void LogEvent(Door& door, std::string_view event);

// The visit's start: the caller, the drop file's kind, the line and the terminal.
std::string StartEvent(const Door& door);
// The visit's end: why it ends, from the door's reason and the program's ending.
std::string EndEvent(const Door& door, const platform::HaltRequest& ending);

}  // namespace door
