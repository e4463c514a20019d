// The sysop's forced chat with the caller.
#pragma once

namespace door {

struct Door;

// Both sides type into the same screen until ESC, the sysop in light blue, the caller in yellow.
void SysopChat(Door& door);

}  // namespace door
