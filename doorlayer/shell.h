// The sysop's shell escape.
#pragma once

namespace door {

struct Door;

// Runs the command interpreter with the local screen and the line handed over, then takes both
// back.
void DosShell(Door& door);

}  // namespace door
