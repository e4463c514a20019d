// The drop-file step: the caller's part of DoorInfo from the BBS's drop file, or a local logon.
#pragma once

namespace door {

struct Door;

void ReadDropFile(Door& door);

}  // namespace door
