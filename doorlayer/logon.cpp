// The logons at the sysop's keyboard (no drop file is read) and the system-information screen.
// All of it is on the local screen and keyboard only: the caller's line is not open during the
// logons, and the information screen is for the sysop.
#include "doorlayer/logon.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "doorlayer/console.h"
#include "doorlayer/door.h"
#include "doorlayer/doorinfo.h"
#include "doorlayer/localscreen.h"
#include "doorlayer/numbers.h"
#include "platform/dos/dosconsole.h"

namespace door {
namespace {

// One line typed by the sysop, echoed on the local screen; Enter ends it. The console's GetKey
// is not used: no caller is connected yet and no hot keys may run.
std::string ReadLocalLine(Door& door) {
  return platform::ReadConsoleLine(door.pc, kTextLength);
}

// The values every logon at the keyboard gives a sysop-side user.
void SetLocalUser(DoorInfo& info) {
  info.graphicsLevel = 3;
  info.timeLeft = 120;
  info.accessLevel = 255;
}

}  // namespace

void MaintenanceLogon(Door& door) {
  DoorInfo& info = door.info;
  info.userFirstName = "SYSTEM";
  info.userLastName = "MAINT";
  info.timeLeft = 120;
  info.graphicsLevel = 3;
  info.localMode = true;
  // The access level is left as it is (0): maintenance is not a caller.
}

void LocalLogon(Door& door) {
  DoorInfo& info = door.info;
  // "moonflip 2 /L" runs as node 2; a first parameter that is a switch reads as 0.
  if (!door.args.empty()) {
    int32_t node = TextToNumber(door.args.front());
    if (node > 0) info.nodeNumber = static_cast<uint8_t>(node & 0xFF);
  }
  info.localMode = true;

  LocalLine(door, "");
  LocalBox(door, "          Local Logon          ");
  LocalLine(door, "");
  LocalLine(door, "Please enter your name below (or leave blank for " + info.sysopFirstName + " " +
                      info.sysopLastName + "):");
  LocalText(door, ">");
  const std::string typed = ReadLocalLine(door);

  if (typed.empty()) {
    info.userFirstName = Cut(UpperCase(info.sysopFirstName), kNameLength);
    info.userLastName = Cut(UpperCase(info.sysopLastName), kNameLength);
  } else {
    // Split at every space: the first word is the first name, all later words run together
    // into the last name ("mary ann smith" gives MARY and ANNSMITH).
    const std::string upper = UpperCase(typed);
    const size_t space = upper.find(' ');
    std::string last;
    if (space != std::string::npos) {
      for (char c : std::string_view(upper).substr(space)) {
        if (c != ' ') last.push_back(c);
      }
    }
    info.userFirstName = Cut(std::string_view(upper).substr(0, space), kNameLength);
    info.userLastName = Cut(last, kNameLength);
    if (info.userLastName.empty()) {
      // Asked once; an empty answer leaves the last name empty.
      LocalLine(door, "Please enter your last name:");
      LocalText(door, ">");
      info.userLastName = Cut(UpperCase(ReadLocalLine(door)), kNameLength);
    }
  }
  SetLocalUser(info);
}

void SysopLogon(Door& door) {
  DoorInfo& info = door.info;
  info.userFirstName = Cut(UpperCase(info.sysopFirstName), kNameLength);
  info.userLastName = Cut(UpperCase(info.sysopLastName), kNameLength);
  LocalLine(door, "");
  LocalBox(door, "        Sysop Fast Logon       ");
  LocalLine(door, "");
  LocalLine(door, "Assuming user name of : " + info.userFirstName + " " + info.userLastName);
  SetLocalUser(info);
  info.localMode = true;
}

void ShowSystemInfo(Door& door) {
  const DoorInfo& info = door.info;
  // Every label is 14 characters wide so that the values line up.
  auto number = [](unsigned value) { return std::to_string(value); };
  LocalLine(door, "");
  LocalBox(door, " Current System Information ");
  LocalLine(door, "");
  LocalLine(door, "   Baud rate: " + number(info.baudRate));
  LocalLine(door, std::string("       Local: ") + (info.localMode ? "TRUE" : "FALSE"));
  LocalLine(door, "    Graphics: " + number(info.graphicsLevel));
  LocalLine(door, "   Time left: " + std::to_string(info.timeLeft));
  LocalLine(door, "    Com Port: " + number(info.comPort));
  LocalLine(door, "        User: " + ShownName(info.userFirstName + " " + info.userLastName));
  LocalLine(door, "Access level: " + number(info.accessLevel));
  LocalLine(door, " Node number: " + number(info.nodeNumber));
  if (!info.localMode) LocalLine(door, "    Terminal: " + platform::TerminalText(info.terminal));
  LocalLine(door, "");
  LocalLine(door, "Software....: " + std::string(SoftwareName(info.bbsType)));
  LocalLine(door, "Drop file...: " + DropFileName(info.bbsType, info.nodeNumber));
  LocalLine(door, "Drop Path...: " + info.dropPath);
  LocalLine(door, "");
  Pause(door, 250);
}

}  // namespace door
