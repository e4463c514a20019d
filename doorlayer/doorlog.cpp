// The door's log: building its lines and appending them to the sysop's file.
#include "doorlayer/doorlog.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "doorlayer/console.h"
#include "doorlayer/door.h"
#include "doorlayer/doorinfo.h"
#include "platform/dos/logfile.h"
#include "platform/pc.h"

namespace door {
namespace {

// The length of the well-formed UTF-8 character at the start of text, or 0 when it starts with
// no such character (a stray byte, an overlong form, a surrogate, a code past 10FFFFh).
size_t Utf8Length(std::string_view text) {
  auto at = [&](size_t i) { return i < text.size() ? static_cast<uint8_t>(text[i]) : 0; };
  uint8_t lead = at(0);
  size_t length;
  uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at(1) < low || at(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return length;
}

// The text as the log keeps it: every byte that a terminal showing the log would act on becomes
// ".": the control codes 00h to 1Fh (ESC among them) and 7Fh, and the C1 controls 80h to 9Fh,
// raw as an 8-bit terminal takes them, or as one UTF-8 character (C2 80 to C2 9F) as a UTF-8
// terminal does. Other UTF-8 characters stay whole, and the other high bytes (code page 437's
// characters from A0h on) as they are.
std::string LoggedText(std::string_view text) {
  std::string logged;
  logged.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint8_t code = static_cast<uint8_t>(text[i]);
    size_t length = code >= 0x80 ? Utf8Length(text.substr(i)) : 0;
    if (length == 2 && code == 0xC2 && static_cast<uint8_t>(text[i + 1]) <= 0x9F) {
      logged += '.';  // a C1 control in UTF-8
    } else if (length > 0) {
      logged.append(text.substr(i, length));
    } else {
      length = 1;
      logged += code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F) ? '.' : text[i];
    }
    i += length;
  }
  return logged;
}

}  // namespace

std::string LogLine(const platform::Date& date, const platform::TimeOfDay& time, int node,
                    std::string_view event) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u", date.year, date.month,
                date.day, time.hour, time.minute, time.second);
  // A name cannot end the line and forge another, nor steer the terminal of one who reads it.
  return std::string(stamp) + " node " + std::to_string(node) + " " + LoggedText(event);
}

void LogEvent(Door& door, std::string_view event) {
  const std::string& path = door.info.logFile;
  if (path.empty()) return;
  platform::Clock& clock = door.pc.clock;
  platform::TimeOfDay time = clock.GetTime();
  platform::Date date = clock.GetDate();
  // A node number of 0 is node 1 to the door, from start-up on.
  int node = door.info.nodeNumber == 0 ? 1 : door.info.nodeNumber;
  const auto written = platform::AppendLine(path, LogLine(date, time, node, event));
  if (written || door.logTroubleNoted) return;
  door.logTroubleNoted = true;
  platform::ReportOnExit("Log file " + ShownName(path) + ": " + written.error() +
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
  // BBSDEV.DRP's key of the caller on that BBS, for telling callers of one name apart.
  if (info.bbsdev && !info.bbsdev->userKey.empty()) event += ", user key " + info.bbsdev->userKey;
  // A door server's caller: the BBS whose tag its link vouched for.
  if (!info.callerTag.empty()) event += ", BBS [" + info.callerTag + "]";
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
    case EndReason::kRefused:
      return "refused";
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
