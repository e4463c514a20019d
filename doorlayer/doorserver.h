// The door as a door server: a caller handed over on an rlogin line, who is who its handshake
// says once the BBS's tag is believed through the link it came on. No drop file is read; the
// caller's time is the control file's VISITTIME, and a node that the sysop did not number takes
// the lowest free node number.
#pragma once
#include <string>

namespace door {

struct Door;
struct DoorInfo;

// Whether the caller's line is an rlogin line, as the command line's binding, or else the host's
// setting for the configured port (DOOR_COM1 to DOOR_COM4), names it.
bool RloginLineGiven(const Door& door);

// In the drop file's place: a caller on the configured port (FORCECOM's, else COMPORT's), with
// ANSI, whose name and time the handshake and the control file give once the line is there.
void PrepareServerCaller(DoorInfo& info);

// What start-up does with the caller that the line's handshake names: nothing to say when the
// caller is taken (the names, tag, time and speed in DoorInfo, the node numbered); else the line
// the caller is sent before the line ends, and the log's event of why.
struct Admission {
  std::string refusal;
  std::string event;
};
// A node number that cannot be had at all (no run directory, a file system without locks) is a
// start-up error.
Admission AdmitServerCaller(Door& door);

}  // namespace door
