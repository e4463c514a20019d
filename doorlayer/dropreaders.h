// The readers of each BBS family's drop file: the file's bytes parsed into the caller's part of
// DoorInfo. They read bytes only; ReadDropFile opens the file and reports a failure.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "doorlayer/doorinfo.h"

namespace door {

// Both PCBOARD.SYS layouts are one record of this many bytes.
constexpr size_t kPcBoardRecord = 128;

void ReadDorinfo(std::string_view bytes, DoorInfo& info);   // DORINFOn.DEF, codes 3 and 7
void ReadChainTxt(std::string_view bytes, DoorInfo& info);  // CHAIN.TXT
void ReadInfoBbs(std::string_view bytes, DoorInfo& info);   // INFO.BBS
void ReadCallinfo(std::string_view bytes, DoorInfo& info);  // CALLINFO.BBS
void ReadDoorSys(std::string_view bytes, DoorInfo& info);   // DOOR.SYS
void ReadSfDoors(std::string_view bytes, DoorInfo& info);   // SFDOORS.DAT
void ReadJumper(std::string_view bytes, DoorInfo& info);    // JUMPER.DAT
// DOOR32.SYS: the caller, and the comm type and handle that ResolveDoor32Line turns into the
// caller's line.
void ReadDoor32(std::string_view bytes, DoorInfo& info);
// The minutes a DOOR32.SYS gives, read soundly: some writers give seconds (a multiple of 60
// above a day's minutes), others a constant far above any real limit (taken as a whole day).
int16_t Door32Minutes(int32_t written);
// PCBOARD.SYS, the older and the newer layout: false, with nothing read, when the bytes are
// too short to hold the record.
bool ReadPcBoard12(std::string_view bytes, DoorInfo& info);
bool ReadPcBoard14(std::string_view bytes, DoorInfo& info);

// Name-line splits shared by the readers; both cut the parts to the name length.
// Before the first space is the first name; every later character but a space goes to the last
// name ("MARY ANN SMITH" gives "MARY" and "ANNSMITH").
void SplitAtEverySpace(std::string_view line, std::string& first, std::string& last);
// Before the first space is the first name; everything after that space, as it stands, is the
// last name ("MARY ANN SMITH" gives "MARY" and "ANN SMITH").
void SplitAtFirstSpace(std::string_view line, std::string& first, std::string& last);

}  // namespace door
