// The drop-file step: the reader of the configured BBS type, or a logon at the sysop's keyboard,
// then the steps every type shares.
#include "doorlayer/dropfile.h"

#include <cstdint>

#include "doorlayer/door.h"
#include "doorlayer/doorinfo.h"
#include "doorlayer/dropreaders.h"
#include "doorlayer/logon.h"

namespace door {

void ReadDropFile(Door& door) {
  DoorInfo& info = door.info;
  // The port the control file gave (COMPORT or FORCECOM), for a drop file that names none.
  const uint8_t configuredPort = info.comPort;
  info.comPort = 0;
  info.baudRate = 0;

  switch (info.bbsType) {
    case kMaintenance:
      MaintenanceLogon(door);
      break;
    case kLocalLogon:
      LocalLogon(door);
      break;
    case kSysopLogon:
      SysopLogon(door);
      break;
    case kDorinfo:
    case kRbbs:
      ReadDorinfo(door);
      break;
    case kPcBoard12:
      ReadPcBoard12(door);
      // The older PCBOARD.SYS record holds no port: a remote caller is on the configured one.
      if (!info.localMode) info.comPort = configuredPort;
      break;
    case kWwiv:
      ReadChainTxt(door);
      break;
    case kPhoenix:
      ReadInfoBbs(door);
      break;
    case kWildcat:
      ReadCallinfo(door);
      break;
    case kPcBoard14:
      ReadPcBoard14(door);
      break;
    case kDoorSys:
      ReadDoorSys(door);
      break;
    case kSpitfire:
      ReadSfDoors(door);
      break;
    case kTwoAm:
      ReadJumper(door);
      break;
    default:  // code 6: nothing is read
      break;
  }

  // FORCECOM wins over whatever port the drop file named, for a caller on a line.
  if (info.forcedComPort != 0 && !info.localMode) info.comPort = info.forcedComPort;

  info.userFirstName = UpperCase(info.userFirstName);
  info.userLastName = UpperCase(info.userLastName);
  if (info.nodeNumber == 0) info.nodeNumber = 1;
  info.ansiOn = info.graphicsLevel >= 3;
  // timeLeft is signed and maxTime unsigned: a negative time is never capped.
  if (static_cast<int32_t>(info.timeLeft) > static_cast<int32_t>(info.maxTime)) {
    info.timeLeft = static_cast<int16_t>(info.maxTime);
  }
}

}  // namespace door
