// The readers of each BBS family's drop file, used by ReadDropFile. Each fills the caller's part
// of DoorInfo from its file in dropPath, or ends the door through FailSetup when the file cannot
// be opened (a PCBOARD.SYS too short to hold its record ends it with run-time error 100).
#pragma once
#include <string>
#include <string_view>

namespace door {

struct Door;

void ReadDorinfo(Door& door);    // DORINFOn.DEF, codes 3 and 7
void ReadPcBoard12(Door& door);  // PCBOARD.SYS, the older 128-byte record
void ReadChainTxt(Door& door);   // CHAIN.TXT
void ReadInfoBbs(Door& door);    // INFO.BBS
void ReadCallinfo(Door& door);   // CALLINFO.BBS
void ReadPcBoard14(Door& door);  // PCBOARD.SYS, the newer layout
void ReadDoorSys(Door& door);    // DOOR.SYS
void ReadSfDoors(Door& door);    // SFDOORS.DAT
void ReadJumper(Door& door);     // JUMPER.DAT

// Name-line splits shared by the readers; both cut the parts to the name length.
// Before the first space is the first name; every later character but a space goes to the last
// name ("MARY ANN SMITH" gives "MARY" and "ANNSMITH").
void SplitAtEverySpace(std::string_view line, std::string& first, std::string& last);
// Before the first space is the first name; everything after that space, as it stands, is the
// last name ("MARY ANN SMITH" gives "MARY" and "ANN SMITH").
void SplitAtFirstSpace(std::string_view line, std::string& first, std::string& last);

}  // namespace door
