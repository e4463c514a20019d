// The door's log: building its lines and appending them to the sysop's file.
#include "doorlayer/doorlog.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "doorlayer/console.h"
#include "doorlayer/door.h"
#include "doorlayer/doorinfo.h"
#include "platform/dos/logfile.h"
#include "platform/pc.h"

namespace door {

std::string LogLine(const platform::Date& date, const platform::TimeOfDay& time, int node,
                    std::string_view event) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u", date.year, date.month,
                date.day, time.hour, time.minute, time.second);
  // Control codes shown as names show them: a name cannot end the line and forge another.
  return std::string(stamp) + " node " + std::to_string(node) + " " + ShownName(event);
}

void LogEvent(Door& door, std::string_view event) {
  const std::string& path = door.info.logFile;
  if (path.empty()) return;
  platform::Clock& clock = door.pc.clock;
  platform::TimeOfDay time = clock.GetTime();
  platform::Date date = clock.GetDate();
  // A node number of 0 is node 1 to the door, from start-up on.
  int node = door.info.nodeNumber == 0 ? 1 : door.info.nodeNumber;
  std::string failure = platform::AppendLine(path, LogLine(date, time, node, event));
  if (failure.empty() || door.logTroubleNoted) return;
  door.logTroubleNoted = true;
  platform::ReportOnExit("Log file " + ShownName(path) + ": " + failure +
                         "; its lines were not written");
}

std::string StartEvent(const Door& door) {
  const DoorInfo& info = door.info;
  std::string event = "start: " + info.userFirstName + " " + info.userLastName + ", " +
                      std::string(SoftwareName(info.bbsType)) + ", line ";
  if (info.localMode) {
    event += "local";
  } else {
    std::string bound = door.pc.LineBound(info.comPort);
    if (!bound.empty()) event += bound + " on ";
    event += "COM" + std::to_string(info.comPort) + (info.useFossil ? " (fossil)" : " (internal)");
  }
  event += info.ansiOn ? ", ANSI" : ", no ANSI";
  event += ", " + std::to_string(info.timeLeft) + " minutes";
  return event;
}

namespace {

const char* ReasonText(EndReason reason) {
  switch (reason) {
    case EndReason::kQuit:
      return "quit";
    case EndReason::kSetupError:
      return "start-up error";
    case EndReason::kCarrierLost:
      return "carrier lost";
    case EndReason::kTimeLimit:
      return "time limit";
    case EndReason::kInactivity:
      return "inactivity";
    case EndReason::kNone:
      break;
  }
  return "";
}

}  // namespace

std::string EndEvent(const Door& door, const platform::HaltRequest& ending) {
  std::string event = "end: ";
  std::string reason = ReasonText(door.ending);
  if (door.ending == EndReason::kSetupError) reason += ": " + door.endNote;
  if (!ending.place.empty()) {
    // A run-time error, maybe met by an exit step after the door layer had its reason.
    if (!reason.empty()) event += reason + ", then ";
    event += "run-time error " + std::to_string(ending.exitCode) + " at " + ending.place;
    if (!ending.note.empty()) event += ": " + ending.note;
    return event;
  }
  if (reason.empty()) return event + "exit code " + std::to_string(ending.exitCode);
  return event + reason;
}

}  // namespace door
