// Door start-up and shut-down, the caller's time and the carrier watch.
#include "doorlayer/startup.h"

#include <string>

#include "doorlayer/console.h"
#include "doorlayer/door.h"
#include "doorlayer/doorinfo.h"
#include "doorlayer/doorlog.h"
#include "doorlayer/dropfile.h"
#include "doorlayer/localscreen.h"
#include "doorlayer/logon.h"
#include "doorlayer/settings.h"
#include "doorlayer/setuperror.h"
#include "doorlayer/sysopkeys.h"
#include "platform/program.h"
#include "platform/screen/textscreen.h"

namespace door {

namespace {

// The door layer's credit, shown to both sides at the end of start-up.
constexpr const char* kCreditLine1 = "Moonflip door layer, local and remote console";
constexpr const char* kCreditLine2 = "Caller's time, sysop keys and serial link for BBS doors";

bool IsHelpParameter(const Door& door) {
  return !door.args.empty() && (door.args[0] == "?" || door.args[0] == "/?");
}

}  // namespace

void DoorStart(Door& door, const std::string& controlFileName) {
  platform::TextScreen& screen = door.pc.screen;

  door.controlFileName = controlFileName;
  door.time.savedRows = screen.Rows();
  door.console.localAnsi = false;
  door.time.screenRows = 25;
  ClearLocalScreen(door, door.time.screenRows - 1);

  door.info.nodeNumber = 1;
  door.console.pendingKey = 0;
  door.console.stackedCommands.clear();
  door.time.linkOpen = false;

  door.pc.exitSteps.Install([&door] { DoorExit(door); });
  door.statusLine.statusRedraw = true;
  BuildHotKeyTable(door);

  LoadDoorSettings(door, door.controlFileName);

  // The tall screen takes as many rows as the sysop's terminal can show.
  door.time.screenRows = 25;
  if (door.info.tallScreen) {
    int rows = door.pc.display ? door.pc.display->TallRows() : 25;
    screen.SetRows(rows);
    door.time.screenRows = static_cast<uint8_t>(screen.Rows());
  }
  ClearLocalScreen(door, door.time.screenRows - 1);

  door.console.localForeColor = 7;
  door.console.localBackColor = 0;
  ApplyLocalColors(door);

  if (IsHelpParameter(door)) {
    ShowSysopHelp(door);
    platform::Halt(0);
  }

  // The caller's time runs from here, before the drop file and the system information.
  platform::TimeOfDay now = door.pc.clock.GetTime();
  door.time.startHour = now.hour;
  door.time.startMinute = now.minute;
  door.time.startSecond = now.second;

  ReadDropFile(door);
  // The host puts the caller's line on the port as soon as the drop file tells of a caller,
  // before anything is shown: where the caller sits on the door's own terminal, that terminal
  // is the caller's and the local screen is not drawn there.
  if (!door.info.localMode) {
    std::string error =
        door.pc.ConnectLine(door.info.comPort, door.info.lineBinding, door.info.dropFileBinding);
    if (!error.empty()) FailSetup(door, error);
    // Before anything reaches the caller: the character set the caller's terminal takes.
    door.info.terminal =
        door.pc.FindCallerTerminal(door.info.comPort, door.info.ansiOn, door.info.charsetSetting);
  }
  ShowSystemInfo(door);

  if (!door.info.localMode) {
    if (door.info.useFossil) {
      door.link.UseFossil();
    } else {
      door.link.UseInternal();
    }
    door.link.Open(door.info.comPort);
    door.link.SetSpeed(door.info.baudRate);
    door.time.linkOpen = true;
  }
  if (door.info.useFossil && !door.link.ready && !door.info.localMode) {
    LocalLine(door, "");
    LocalLine(door, "Fossil was not initialized properly! You should change to INTERNAL");
    LocalLine(door, "communications routines.");
    Pause(door, 1000);
  }

  // The first bytes the caller receives.
  SetForeColor(door, 7);
  SetBackColor(door, 0);

  door.console.pagePauseOn = true;
  door.console.lineCount = 1;
  door.time.timeAdjust = 0;

  PutLine(door, "");
  PutLine(door, kCreditLine1);
  PutLine(door, kCreditLine2);
  PutLine(door, "");

  door.info.userFirstName = Cut(UpperCase(door.info.userFirstName), kNameLength);
  door.info.userLastName = Cut(UpperCase(door.info.userLastName), kNameLength);
  door.console.stackingOn = true;
  if (door.info.nodeNumber == 0) door.info.nodeNumber = 1;
  // The console's DoorOutput stream needs no opening of its own: it is ready from here on.

  // With the node's number known, a monitor may watch the node; its list shows the caller.
  door.pc.OfferMonitor(door.info.nodeNumber, [&door] {
    return platform::NodeStatus{ShownName(door.info.userFirstName + " " + door.info.userLastName),
                                MinutesLeft(door)};
  });
  // The inactivity limit counts from here: a local logon's typing does not go through the wait.
  door.time.lastKeyMs = door.pc.clock.Milliseconds();
  LogEvent(door, StartEvent(door));
}

void DoorExit(Door& door) {
  platform::TextScreen& screen = door.pc.screen;
  LogEvent(door, EndEvent(door, door.pc.exitSteps.Ending()));
  if (!door.info.localMode && door.time.linkOpen) {
    door.link.Drain();
    LocalLine(door, "De-initializing fossil.");
    door.pc.Flush();  // shown before the mode reset below clears it
    // Closing leaves DTR alone, so the caller stays connected to the BBS.
    door.link.Close();
    door.time.linkOpen = false;
  }
  // Setting the text mode back clears the screen in the default colours.
  screen.SetTextAttr(platform::kDefaultCell.attr);
  screen.SetRows(door.time.savedRows);
  screen.SetWindow(1, 1, platform::kColumns, screen.Rows());
  ShowCursor(door);
  door.pc.Flush();
}

Elapsed ElapsedSince(int h1, int m1, int s1, int h2, int m2, int s2) {
  if (h2 < h1) h2 += 24;  // the clock passed midnight
  int32_t d = (h2 * 3600 + m2 * 60 + s2) - (h1 * 3600 + m1 * 60 + s1);
  Elapsed e;
  e.hours = d >= 3600 ? d / 3600 : 0;
  d -= (d / 3600) * 3600;
  e.minutes = d >= 60 ? d / 60 : 0;
  d -= (d / 60) * 60;
  e.seconds = d;
  return e;
}

int16_t MinutesLeft(Door& door) {
  platform::TimeOfDay now = door.pc.clock.GetTime();
  Elapsed e = ElapsedSince(door.time.startHour, door.time.startMinute, door.time.startSecond,
                           now.hour, now.minute, now.second);
  int32_t left = door.info.timeLeft + door.time.timeAdjust - (e.hours * 60 + e.minutes);
  return static_cast<int16_t>(left);
}

void CheckTimeLimit(Door& door) {
  if (MinutesLeft(door) >= 1) return;
  ShowCursor(door);
  PutLine(door, "(*** Time limit exceeded ***)");
  PutLine(door, "");
  door.ending = EndReason::kTimeLimit;
  platform::Halt(0);
}

int64_t InactivityDeadline(const Door& door) {
  if (door.info.inactivityMinutes == 0) return -1;
  return door.time.lastKeyMs + int64_t{door.info.inactivityMinutes} * 60'000;
}

void InactivityTimeOut(Door& door) {
  // As the time limit's ending, in the same words' style, to both sides.
  ShowCursor(door);
  PutLine(door, "(*** Inactivity time-out ***)");
  PutLine(door, "");
  door.ending = EndReason::kInactivity;
  platform::Halt(0);
}

void CarrierLost(Door& door) {
  // Nothing goes to the caller, who is gone.
  LocalLine(door, "");
  LocalLine(door, "Carrier Dropped, returning to BBS.");
  door.ending = EndReason::kCarrierLost;
  platform::Halt(0);
}

}  // namespace door
