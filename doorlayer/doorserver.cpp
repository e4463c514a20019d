// The door server's caller: the rlogin handshake's names, the tag's trust, the visit's time and
// the node number.
#include "doorlayer/doorserver.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "doorlayer/door.h"
#include "doorlayer/doorinfo.h"
#include "doorlayer/dropreaders.h"
#include "doorlayer/serverlinks.h"
#include "doorlayer/setuperror.h"
#include "platform/dos/environment.h"
#include "platform/dos/nodenumbers.h"

namespace door {
namespace {

constexpr std::string_view kRloginKind = "rlogin";
constexpr const char* kAllBusy =
    "All of this door server's nodes are busy; call again later.";

// The caller's port: FORCECOM's wins over COMPORT's, as it wins over a drop file's.
uint8_t ServerPort(const DoorInfo& info) {
  return info.forcedComPort != 0 ? info.forcedComPort : info.comPort;
}

}  // namespace

bool RloginLineGiven(const Door& door) {
  std::string text = door.info.lineBinding;
  if (text.empty()) {
    text = platform::GetEnv("DOOR_COM" + std::to_string(ServerPort(door.info))).value_or("");
  }
  // The binding's kind is the text before its arguments and options: "rlogin",
  // "rlogin:HOST:PORT", "rlogin,utf8".
  return text.substr(0, text.find_first_of(":,")) == kRloginKind;
}

void PrepareServerCaller(DoorInfo& info) {
  info.comPort = ServerPort(info);
  info.baudRate = 0;
  info.localMode = false;
  info.bbsType = kNoDropFile;
  info.userFirstName.clear();
  info.userLastName.clear();
  info.callerTag.clear();
  // A BBS hands its callers on with their terminal's emulation; the terminal is found out as
  // every caller's is.
  info.graphicsLevel = 3;
  info.ansiOn = true;
  info.sysopKeyboard = true;
}

Admission AdmitServerCaller(Door& door) {
  DoorInfo& info = door.info;
  // The node is numbered first, so that the log names a refused caller's node as its own.
  if (!info.nodeNumberGiven) {
    platform::Result<platform::NodeNumberLock, platform::NoNodeNumber> taken =
        platform::TakeNodeNumber();
    if (!taken && taken.error().allBusy) {
      return {kAllBusy, "refused: all " + std::to_string(platform::kMaxServerNodes) +
                            " node numbers are taken"};
    }
    if (!taken) FailSetup(door, "No node number for the caller", taken.error().reason);
    info.nodeNumber = static_cast<uint8_t>(taken->Number());
    door.serverNode = std::move(*taken);
  }
  const std::optional<platform::RloginCaller> caller = door.pc.RloginCallerOn(info.comPort);
  if (!caller) {
    return {RefusalText(ServerRefusal::kNoName, {}),
            "refused: COM" + std::to_string(info.comPort) + " is no rlogin line with a caller"};
  }
  info.baudRate = static_cast<uint16_t>(std::min<uint32_t>(caller->speed, 0xFFFF));
  const ServerUser user = SplitServerUser(caller->serverUser);
  if (const ServerRefusal refusal = CheckServerCaller(info.server, user, *caller);
      refusal != ServerRefusal::kNone) {
    return {RefusalText(refusal, user), RefusalEvent(refusal, user, *caller)};
  }

  SplitAtFirstSpace(user.name, info.userFirstName, info.userLastName);
  info.callerTag = user.tag;
  // MAXTIME caps the visit as it caps a drop file's time.
  const uint16_t minutes = std::min(info.server.visitTime, info.maxTime);
  info.timeLeft = static_cast<int16_t>(std::min<uint16_t>(minutes, INT16_MAX));

  return {};
}

}  // namespace door
