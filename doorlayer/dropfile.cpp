// The drop-file step: the file of the configured BBS type, opened and parsed, or a logon at the
// sysop's keyboard, then the steps every type shares.
#include "doorlayer/dropfile.h"

#include <cstdint>
#include <optional>
#include <string>

#include "doorlayer/bbsdev.h"
#include "doorlayer/door.h"
#include "doorlayer/droplayout.h"
#include "doorlayer/dropreaders.h"
#include "doorlayer/localscreen.h"
#include "doorlayer/logon.h"
#include "doorlayer/numbers.h"
#include "doorlayer/setuperror.h"
#include "platform/dos/environment.h"
#include "platform/dos/files.h"
#include "platform/program.h"

namespace door {

namespace {

// Where a BBS type's drop file is, and what the local screen is told about it.
struct DropFileSource {
  std::string opening;  // the line shown before the file is opened, "" for none
  std::string name;
  std::string failMessage;  // the setup error when the file cannot be opened
};

// The drop file of the configured type; nothing for a code that reads none.
std::optional<DropFileSource> SourceOf(const DoorInfo& info) {
  switch (info.bbsType) {
    case kDorinfo:
    case kRbbs: {
      const std::string name = "DORINFO" + std::to_string(info.nodeNumber) + ".DEF";
      return DropFileSource{"", name, "Can't open " + name};
    }
    case kPcBoard12:
      return DropFileSource{"", "PCBOARD.SYS", "Can't read system file PCBOARD.SYS"};
    case kWwiv:
      return DropFileSource{"Opening file \"Chain.txt\"", "chain.txt",
                            "Error in opening \"Chain.txt\""};
    case kPhoenix:
      return DropFileSource{"Opening file \"info.bbs\"", "info.bbs",
                            "Error in opening \"info.bbs\""};
    case kWildcat:
      return DropFileSource{"Opening file \"Callinfo.bbs\".", "callinfo.bbs",
                            "Error in opening \"Callinfo.bbs\""};
    case kPcBoard14:
      return DropFileSource{"", "PCBoard.Sys", "... Unable to open pcboard.sys file..."};
    case kDoorSys:
      return DropFileSource{"Opening \"DOOR.SYS\".", "DOOR.SYS", "Cannot load DOOR.SYS"};
    case kSpitfire:
      return DropFileSource{"Opening \"SFDOORS.DAT\".", "SFDOORS.DAT", "Cannot load SFDOORS.DAT"};
    case kTwoAm:
      return DropFileSource{"Opening JUMPER.DAT", "JUMPER.DAT", "Cannot open JUMPER.DAT"};
    case kDoor32:
      return DropFileSource{"Opening \"DOOR32.SYS\".", "DOOR32.SYS", "Cannot load DOOR32.SYS"};
    case kBbsdev:
      return DropFileSource{"Opening \"BBSDEV.DRP\".", "BBSDEV.DRP", "Cannot load BBSDEV.DRP"};
    default:
      return std::nullopt;
  }
}

// The whole drop file in dropPath. A file that cannot be opened ends the door with the source's
// message; one that opened but could not be read through is a run-time read error.
std::string LoadDropFile(Door& door, const DropFileSource& source) {
  std::string path = door.info.dropPath + source.name;
  // BBSDEV.DRP is where the BBS's variable says, when it says.
  if (door.info.bbsType == kBbsdev) {
    std::string named = platform::GetEnv(kBbsdevVariable).value_or("");
    if (!named.empty()) path = named;
  }
  platform::ReadResult file = platform::ReadWholeFile(path);
  if (platform::CodeOf(file) == platform::kReadError) platform::RunError(file.error());
  if (!file) FailSetup(door, source.failMessage, FileDetail(path, file.error()));
  return std::move(file->bytes);
}

// Ends the door when the file is plainly of another kind than its name says: the screen names
// the file, the line and what that line should hold; the sysop's reports show what it holds.
void CheckLayout(Door& door, const DropFileSource& source, std::string_view bytes) {
  const platform::Result<void, LayoutBreak> kept = CheckDropLayout(door.info.bbsType, bytes);
  if (kept) return;
  const LayoutBreak* broken = &kept.error();
  std::string found;
  for (char c : broken->found.substr(0, 80)) {
    const auto code = static_cast<unsigned char>(c);
    found += code < 0x20 || code == 0x7F ? '.' : c;
  }
  const std::string line = " line " + std::to_string(broken->line);
  FailSetup(door, UpperCase(source.name) + line + ": expected " + broken->expected,
            platform::PathLookedAt(door.info.dropPath + source.name) + "," + line + ": " + found);
}

// Forgets the configured line before a reader or logon names the caller's.
void ClearLine(DoorInfo& info) {
  info.comPort = 0;
  info.baudRate = 0;
}

// The steps every BBS type shares once its reader or logon has run.
void SettleCallerInfo(DoorInfo& info) {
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

}  // namespace

bool ParseDropFile(std::string_view bytes, DoorInfo& info) {
  // The port the control file gave (COMPORT or FORCECOM), for a drop file that names none.
  const uint8_t configuredPort = info.comPort;
  ClearLine(info);

  switch (info.bbsType) {
    case kDorinfo:
    case kRbbs:
      ReadDorinfo(bytes, info);
      break;
    case kPcBoard12:
      if (!ReadPcBoard12(bytes, info)) return false;
      // The older PCBOARD.SYS record holds no port: a remote caller is on the configured one.
      if (!info.localMode) info.comPort = configuredPort;
      break;
    case kWwiv:
      ReadChainTxt(bytes, info);
      break;
    case kPhoenix:
      ReadInfoBbs(bytes, info);
      break;
    case kWildcat:
      ReadCallinfo(bytes, info);
      break;
    case kPcBoard14:
      if (!ReadPcBoard14(bytes, info)) return false;
      break;
    case kDoorSys:
      ReadDoorSys(bytes, info);
      break;
    case kSpitfire:
      ReadSfDoors(bytes, info);
      break;
    case kTwoAm:
      ReadJumper(bytes, info);
      break;
    case kDoor32:
      ReadDoor32(bytes, info);
      break;
    case kBbsdev:
      if (!ParseBbsdev(bytes, info)) return false;  // the drop-file step refuses it by name
      break;
    default:  // a code that reads no file
      break;
  }
  SettleCallerInfo(info);
  return true;
}

namespace {

// The caller's line on the descriptor that the drop file names.
platform::Binding HandleBinding(int32_t handle) {
  platform::Binding binding;
  binding.kind = platform::Binding::Kind::kFd;
  binding.fd = handle;
  return binding;
}

}  // namespace

Checked ResolveDoor32Line(DoorInfo& info, const HandleFound& found, bool stdinIsSysopTerminal) {
  using platform::HandleKind;
  const std::string named = "DOOR32.SYS names handle " + std::to_string(info.commHandle);
  info.dropFileBinding.reset();
  if (info.commType == 0) {
    // Only a socket that came from the host is a caller's; the door's own never is.
    info.localMode = found.kind != HandleKind::kSocket || found.own;
    if (!info.localMode) info.dropFileBinding = HandleBinding(info.commHandle);
    return {};
  }
  info.localMode = false;

  // A handle that names no line leaves standard input and output, unless those are the sysop's.
  std::string noLine;
  if (!IsNumber(info.commHandleLine)) {
    noLine = "DOOR32.SYS names no handle (line 2 is not a number)";
  } else if (info.commHandle == -1) {
    // The writer put the caller on standard input and output.
    info.dropFileBinding = platform::Binding{};
    return {};
  } else if (info.commHandle < 0 || found.kind == HandleKind::kNotOpen) {
    noLine = named + ", which is not open";
  }
  if (!noLine.empty()) {
    if (stdinIsSysopTerminal)
      return platform::Fail(noLine + ", and standard input is the sysop's terminal");
    info.dropFileBinding = platform::Binding{};
    return {};
  }

  // An open handle must be one that the host handed over and that can carry a caller.
  if (found.own && info.commHandle == 2)
    return platform::Fail(named + ", which is the door's standard error");
  if (found.own) return platform::Fail(named + ", which the door opened itself");
  // A handle on the sysop's own terminal is no caller's line; a caller whom the host put on that
  // terminal is named by -1, standard input and output.
  if (found.controllingTerminal && stdinIsSysopTerminal) {
    return platform::Fail(named + ", which is the sysop's terminal");
  }
  if (found.kind != HandleKind::kSocket && found.kind != HandleKind::kTerminal &&
      found.kind != HandleKind::kPipe) {
    return platform::Fail(named + ", which is not a socket, a terminal or a pipe");
  }
  info.dropFileBinding = HandleBinding(info.commHandle);
  return {};
}

Checked ResolveBbsdevLine(DoorInfo& info, const HandleFound& found, bool stdinIsSysopTerminal,
                          bool windowsHandles) {
  using Channel = BbsdevInfo::Channel;
  using platform::HandleKind;
  if (!info.bbsdev) return {};
  const BbsdevInfo& bbsdev = *info.bbsdev;
  info.dropFileBinding.reset();
  switch (bbsdev.channel) {
    case Channel::kStdio:
      info.dropFileBinding = platform::Binding{};
      return {};
    case Channel::kSocket:
    case Channel::kSerial:
    case Channel::kWinSerial:
      break;
    default:  // local, or a COM port through its own binding
      return {};
  }
  const std::string named = "BBSDEV.DRP line 3: handle " + std::to_string(bbsdev.handle);
  if (bbsdev.channel == Channel::kWinSerial && !windowsHandles) {
    return platform::Fail(
        std::string("BBSDEV.DRP line 2: winserial is a Windows COM handle; here the door "
                    "takes serial, a serial device's descriptor"));
  }
  if (found.kind == HandleKind::kNotOpen) return platform::Fail(named + " is not open");
  if (found.own) return platform::Fail(named + " is one the door opened itself");
  if (found.controllingTerminal && stdinIsSysopTerminal)
    return platform::Fail(named + " is the sysop's terminal");
  // On Windows a serial line's handle is a COM port's, which tells itself as a terminal.
  const bool socket = bbsdev.channel == Channel::kSocket;
  if (socket && found.kind != HandleKind::kSocket)
    return platform::Fail(named + " is not a socket");
  if (!socket && found.kind != HandleKind::kTerminal)
    return platform::Fail(named + " is not a serial device");
  info.dropFileBinding = HandleBinding(bbsdev.handle);
  return {};
}

namespace {

// The minutes left until BBSDEV.DRP's logoff time by the door's clock, capped as every drop
// file's time is; a time already past leaves none.
void MinutesUntilLogoff(Door& door) {
  DoorInfo& info = door.info;
  if (!info.bbsdev || !info.bbsdev->logoffTime) return;
  platform::Clock& clock = door.pc.clock;
  const platform::Date date = clock.GetDate();
  const platform::TimeOfDay time = clock.GetTime();
  const int64_t now = UtcSeconds(date.year, date.month, date.day, time.hour, time.minute,
                                 time.second, clock.UtcOffsetMinutes());
  int64_t minutes = (*info.bbsdev->logoffTime - now) / 60;
  if (minutes < 0) minutes = 0;
  if (minutes > info.maxTime) minutes = info.maxTime;
  if (minutes > INT16_MAX) minutes = INT16_MAX;
  info.timeLeft = static_cast<int16_t>(minutes);
}

// BBSDEV.DRP: read by the format's rules, a refusal named by its line; then its channel.
void ReadBbsdev(Door& door, std::string_view bytes) {
  DoorInfo& info = door.info;
  ClearLine(info);
  if (Checked read = ParseBbsdev(bytes, info); !read) FailSetup(door, read.error());
  SettleCallerInfo(info);
  MinutesUntilLogoff(door);
  const int32_t handle = info.bbsdev->handle;
  const HandleFound found{platform::KindOfHandle(handle), platform::IsOwnHandle(handle),
                          platform::IsControllingTerminal(handle)};
  Checked line = ResolveBbsdevLine(
      info, found, door.pc.display != nullptr && platform::StdinIsControllingTerminal(),
      platform::HandlesAreWindows());
  if (!line) FailSetup(door, line.error());
}

// Where the caller is, the sysop's binding says: a drop file that calls the visit local makes a
// remote one when the caller's port is bound on the command line (/C) or by the host's setting
// (DOOR_COMn). The older formats have no word for a caller on standard input and output, so a
// BBS that runs the door on the caller's own terminal writes "local"; a port 0 (COM0:) then
// means COM1, or the port that FORCECOM names.
void TakeGivenLine(Door& door) {
  DoorInfo& info = door.info;
  if (!info.localMode) return;
  uint8_t port = info.forcedComPort != 0 ? info.forcedComPort : info.comPort;
  if (port == 0) port = 1;
  if (!door.pc.LineGiven(port, info.lineBinding)) return;
  info.localMode = false;
  info.comPort = port;
}

}  // namespace

void ReadDropFile(Door& door) {
  DoorInfo& info = door.info;
  if (std::optional<DropFileSource> source = SourceOf(info)) {
    if (!source->opening.empty()) LocalLine(door, source->opening);
    const std::string bytes = LoadDropFile(door, *source);
    CheckLayout(door, *source, bytes);
    if (info.bbsType == kBbsdev) {
      ReadBbsdev(door, bytes);
    } else if (!ParseDropFile(bytes, info)) {
      platform::RunError(platform::kReadError);
    }
    if (info.bbsType == kDoor32) {
      const HandleFound found{platform::KindOfHandle(info.commHandle),
                              platform::IsOwnHandle(info.commHandle),
                              platform::IsControllingTerminal(info.commHandle)};
      Checked line = ResolveDoor32Line(
          info, found, door.pc.display != nullptr && platform::StdinIsControllingTerminal());
      if (!line) FailSetup(door, line.error());
    }
    TakeGivenLine(door);
    info.sysopKeyboard = !info.localMode;
    return;
  }
  info.sysopKeyboard = true;  // the door's own logon, or no drop file

  ClearLine(info);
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
    default:  // code 6: nothing is read
      break;
  }
  SettleCallerInfo(info);
}

}  // namespace door
