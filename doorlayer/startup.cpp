// Door start-up and shut-down, and the carrier watch.
#include "doorlayer/startup.h"

#include <string>

#include "doorlayer/callertime.h"
#include "doorlayer/console.h"
#include "doorlayer/door.h"
#include "doorlayer/doorinfo.h"
#include "doorlayer/doorlog.h"
#include "doorlayer/doorserver.h"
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
// How long a small window's notice stays before the title.
constexpr int kNoticeMs = 3000;

bool IsHelpParameter(const Door& door) {
  return !door.args.empty() && (door.args[0] == "?" || door.args[0] == "/?");
}

// The door's records before the control file: the local screen cleared, the exit step and the
// hot keys in place.
void ResetDoor(Door& door, const std::string& controlFileName) {
  door.controlFileName = controlFileName;
  door.localScreen.savedRows = door.pc.screen.Rows();
  door.console.localAnsi = false;
  door.localScreen.rows = 25;
  ClearLocalScreen(door, door.localScreen.rows - 1);

  door.info.nodeNumber = 1;
  door.console.pendingKey = 0;
  door.console.stackedCommands.clear();

  door.pc.exitSteps.Install([&door] { DoorExit(door); });
  door.statusLine.statusRedraw = true;
  BuildHotKeyTable(door);
}

// The tall screen takes as many rows as the sysop's terminal can show; then the local screen
// is cleared again in the local colours.
void SetUpLocalScreen(Door& door) {
  platform::TextScreen& screen = door.pc.screen;
  door.localScreen.rows = 25;
  if (door.info.tallScreen) {
    int rows = door.pc.display ? door.pc.display->TallRows() : 25;
    screen.SetRows(rows);
    door.localScreen.rows = static_cast<uint8_t>(screen.Rows());
  }
  ClearLocalScreen(door, door.localScreen.rows - 1);

  door.console.localForeColor = 7;
  door.console.localBackColor = 0;
  ApplyLocalColors(door);
}

void OpenLink(Door& door);

// A door server's caller is taken or refused once the line's handshake has named them, before
// the terminal is asked anything: a refused caller is sent one line, and the line ends.
void AdmitOrRefuse(Door& door) {
  const Admission admission = AdmitServerCaller(door);
  if (admission.refusal.empty()) return;
  LogEvent(door, admission.event);
  OpenLink(door);
  RemoteText(door, admission.refusal + "\r\n");
  door.ending = EndReason::kRefused;
  platform::Halt(0);
}

// The host puts the caller's line on the port as soon as the drop file tells of a caller,
// before anything is shown: where the caller sits on the door's own terminal, that terminal
// is the caller's and the local screen is not drawn there. Then, before anything reaches the
// caller, the character set that the caller's terminal takes.
//
// A BBSDEV.DRP says more: whether the BBS wants a local screen beside a caller (without one the
// sysop's terminal is let go, and mfmonitor watches), the character set (so the terminal is not
// asked; the control file's CHARSET still wins), and the screen's size where the terminal does
// not tell its own. A door server's caller (server) is taken or refused as soon as the line is
// there.
void ConnectCallerLine(Door& door, bool server) {
  DoorInfo& info = door.info;
  if (info.localMode) return;
  if (info.bbsdev && !info.bbsdev->localScreen) door.pc.LetTerminalGo();
  platform::Result<void, std::string> connected =
      door.pc.ConnectLine(info.comPort, info.lineBinding, info.dropFileBinding);
  if (!connected) FailSetup(door, connected.error());
  if (server) AdmitOrRefuse(door);
  platform::Charset charset = info.charsetSetting;
  if (info.bbsdev && charset == platform::Charset::kAuto) charset = info.bbsdev->charset;
  // The drop file's speed is the line's (BBSDEV.DRP names none): the probe waits as long as a
  // slow line takes.
  uint32_t speed = info.bbsdev ? 0 : info.baudRate;
  info.terminal = door.pc.FindCallerTerminal(info.comPort, info.ansiOn, charset, speed);
  if (info.bbsdev && info.terminal.columns == 0 && info.terminal.rows == 0) {
    info.terminal.columns = info.bbsdev->columns;
    info.terminal.rows = info.bbsdev->rows;
  }
}

// Opens the link to the caller through the driver the drop file or the control file chose.
void OpenLink(Door& door) {
  if (!door.info.localMode) {
    if (door.info.useFossil) {
      door.link.UseFossil();
    } else {
      door.link.UseInternal();
    }
    door.link.Open(door.info.comPort);
    // BBSDEV.DRP names no speed: the line stays as the BBS set it up, and the port is only
    // made ready to carry the caller's bytes.
    if (door.info.bbsdev) {
      door.link.TakeOver();
    } else {
      door.link.SetSpeed(door.info.baudRate);
    }
  }
  if (door.info.useFossil && !door.link.Ready() && !door.info.localMode) {
    LocalLine(door, "");
    LocalLine(door, "Fossil was not initialized properly! You should change to INTERNAL");
    LocalLine(door, "communications routines.");
    Pause(door, 1000);
  }
}

// A caller whose window is smaller than the screen the game is drawn on is told so, on a line
// of its own; the local screen has no use for it. The size is the terminal's as the door found
// it out (a telnet client's word, else the drop file's). True when the caller was told.
bool NoteSmallWindow(Door& door) {
  const platform::CallerTerminal& terminal = door.info.terminal;
  bool narrow = terminal.columns > 0 && terminal.columns < platform::kColumns;
  bool low = terminal.rows > 0 && terminal.rows < 25;
  if (door.info.localMode || (!narrow && !low)) return false;
  RemoteText(door, "Your window is " + std::to_string(terminal.columns) + "x" +
                       std::to_string(terminal.rows) +
                       "; this game is drawn for 80x25 and may not fit.\r\n");
  return true;
}

// The first bytes the caller receives: the colours, a small window's notice, then the credit.
// The title that follows clears the screen, so a notice stays a while before it.
void GreetCaller(Door& door) {
  SetForeColor(door, 7);
  SetBackColor(door, 0);
  bool noticed = NoteSmallWindow(door);

  door.console.pagePauseOn = true;
  door.console.lineCount = 1;
  door.time.timeAdjust = 0;

  PutLine(door, "");
  PutLine(door, kCreditLine1);
  PutLine(door, kCreditLine2);
  PutLine(door, "");
  if (noticed) Pause(door, kNoticeMs);
}

// The caller's names in capitals, the command stack on, and the node offered to a monitor.
void BeginVisit(Door& door) {
  door.info.userFirstName = Cut(UpperCase(door.info.userFirstName), kNameLength);
  door.info.userLastName = Cut(UpperCase(door.info.userLastName), kNameLength);
  door.console.stackingOn = true;
  if (door.info.nodeNumber == 0) door.info.nodeNumber = 1;
  // The console's DoorOutput stream needs no opening of its own: it is ready from here on.

  // With the node's number known, a monitor may watch the node; its list shows the caller.
  const std::string unwatched = door.pc.OfferMonitor(door.info.nodeNumber, [&door] {
    return platform::NodeStatus{
        ShownName(door.info.userFirstName + " " + door.info.userLastName), MinutesLeft(door),
        door.info.localMode ? "" : platform::TerminalText(door.info.terminal)};
  });
  // The inactivity limit counts from here: a local logon's typing does not go through the wait.
  door.time.lastKeyMs = door.pc.clock.Milliseconds();
  LogEvent(door, StartEvent(door));
  if (!unwatched.empty()) LogEvent(door, "monitor: " + unwatched);
}

}  // namespace

void DoorStart(Door& door, const std::string& controlFileName) {
  ResetDoor(door, controlFileName);
  LoadDoorSettings(door, door.controlFileName);
  SetUpLocalScreen(door);
  if (IsHelpParameter(door)) {
    ShowSysopHelp(door);
    platform::Halt(0);
  }
  // The caller's time runs from here, before the drop file and the system information.
  StartCallerTime(door);
  // A door server's caller comes on an rlogin line, whose handshake says who they are.
  const bool server = RloginLineGiven(door);
  if (server) {
    PrepareServerCaller(door.info);
  } else {
    ReadDropFile(door);
  }
  ConnectCallerLine(door, server);
  ShowSystemInfo(door);
  OpenLink(door);
  GreetCaller(door);
  BeginVisit(door);
}

void DoorExit(Door& door) {
  platform::TextScreen& screen = door.pc.screen;
  LogEvent(door, EndEvent(door, door.pc.exitSteps.Ending()));
  if (!door.info.localMode && door.link.IsOpen()) {
    door.link.Drain();
    LocalLine(door, "De-initializing fossil.");
    door.pc.Flush();  // shown before the mode reset below clears it
    // Closing leaves DTR alone, so the caller stays connected to the BBS.
    door.link.Close();
  }
  // Setting the text mode back clears the screen in the default colours.
  screen.SetTextAttr(platform::kDefaultCell.attr);
  screen.SetRows(door.localScreen.savedRows);
  screen.SetWindow(1, 1, platform::kColumns, screen.Rows());
  ShowCursor(door);
  door.pc.Flush();
}

void CarrierLost(Door& door) {
  // Nothing goes to the caller, who is gone.
  LocalLine(door, "");
  LocalLine(door, "Carrier Dropped, returning to BBS.");
  door.ending = EndReason::kCarrierLost;
  platform::Halt(0);
}

}  // namespace door
