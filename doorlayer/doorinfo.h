// DoorInfo: the door layer's one record of settings and of the caller and line, with the BBS
// type codes and the two texts the system-information screen shows for each.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ascii.h"
#include "platform/face/callerterminal.h"
#include "platform/dos/controlfile.h"
#include "platform/face/line.h"
#include "doorlayer/serverlinks.h"

namespace door {

// BBS type codes: which drop file is read, or which local logon runs.
enum BbsType : uint8_t {
  kMaintenance = 0,
  kLocalLogon = 1,
  kSysopLogon = 2,
  kDorinfo = 3,
  kPcBoard12 = 4,
  kWwiv = 5,
  kNoDropFile = 6,
  kRbbs = 7,
  kPhoenix = 8,
  kWildcat = 9,
  kPcBoard14 = 10,
  kDoorSys = 11,
  kSpitfire = 12,
  kTwoAm = 13,
  kDoor32 = 14,
  kBbsdev = 15,
};
constexpr int kBbsTypeCount = 16;

// Software name shown for each code.
constexpr std::array<std::string_view, kBbsTypeCount> kSoftwareNames = {
    "Maint",   "Local",   "Sysop",      "QBBS",    "PCBoard 12", "WWIV",    "n/a",    "RBBS 16+",
    "Phoenix", "Wildcat", "PCBoard 14", "DOORSYS", "Spitfire",   "2am-bbs", "DOOR32",
    "BBSDEV",
};

// Drop-file name shown for each code; "x" stands for the node number.
constexpr std::array<std::string_view, kBbsTypeCount> kDropFileNames = {
    "n/a",         "n/a",      "n/a",          "DORINFOx.DEF", "PCBOARD.SYS",
    "CHAIN.TXT",   "",         "DORINFOx.DEF", "INFO.BBS",     "CALLINFO.BBS",
    "PCBOARD.SYS", "DOOR.SYS", "SFDOORS.DAT",  "JUMPER.DAT",   "DOOR32.SYS",
    "BBSDEV.DRP",
};

// Control-file words for BBSTYPE and the code each selects; codes 0, 3 and 6 have none.
struct BbsTypeWord {
  std::string_view word;
  BbsType code;
};
constexpr std::array<BbsTypeWord, 14> kBbsTypeWords = {{
    {platform::control::bbs::kLocal, kLocalLogon},
    {platform::control::bbs::kSysop, kSysopLogon},
    {platform::control::bbs::kPcb12, kPcBoard12},
    {platform::control::bbs::kWwiv, kWwiv},
    {platform::control::bbs::kQuick, kRbbs},
    {platform::control::bbs::kRbbs, kRbbs},
    {platform::control::bbs::kPhoenix, kPhoenix},
    {platform::control::bbs::kWildcat, kWildcat},
    {platform::control::bbs::kPcb14, kPcBoard14},
    {platform::control::bbs::kDoorSys, kDoorSys},
    {platform::control::bbs::kSpitfire, kSpitfire},
    {platform::control::bbs::kTwoAm, kTwoAm},
    {platform::control::bbs::kDoor32, kDoor32},
    {platform::control::bbs::kBbsdev, kBbsdev},
}};

// Lengths at which texts are cut when stored.
constexpr size_t kNameLength = 30;
constexpr size_t kBbsNameLength = 70;
constexpr size_t kDoorTitleLength = 60;
constexpr size_t kTextLength = 255;

// What BBSDEV.DRP tells beyond the other drop files: the channel it names, the caller's key on
// that BBS, the screen, the character set, the logoff time and whether the BBS wants the local
// screen drawn.
struct BbsdevInfo {
  enum class Channel : uint8_t { kLocal, kStdio, kSocket, kSerial, kWinSerial, kUart, kFossil };
  Channel channel = Channel::kLocal;
  int32_t handle = -1;  // socket, serial, winserial: the descriptor or handle
  std::string userKey;
  uint16_t columns = 0, rows = 0;
  bool drawsGlyphs = false;  // the terminal reported a CTerm version: it draws code page 437
  std::optional<int64_t> logoffTime;  // seconds since 1970-01-01 UTC; none: no limit
  platform::Charset charset = platform::Charset::kCp437;
  bool localScreen = true;
};

struct DoorInfo {
  uint8_t bbsType = kLocalLogon;
  std::string userFirstName;
  std::string userLastName;
  uint16_t accessLevel = 0;
  int16_t timeLeft = 0;
  uint8_t comPort = 1;
  uint8_t forcedComPort = 0;  // the control file's FORCECOM port, 0 when not given
  uint16_t baudRate = 0;
  uint8_t nodeNumber = 1;
  bool nodeNumberGiven = false;  // the command line's /N numbered the node
  bool localMode = false;
  uint8_t graphicsLevel = 0;
  bool ansiOn = false;
  bool color1 = false;
  std::string bbsName = "The Not-Yet-Named bbs";
  std::string sysopFirstName = "TOBIAS";
  std::string sysopLastName = "QUELL";
  uint16_t maxTime = 999;
  std::string dropPath;
  bool quietLocal = false;
  bool localColor = true;
  uint8_t statusForeColor = 0;
  uint8_t statusBackColor = 7;
  bool statusLineOn = true;
  std::string doorTitle = "Your Door Name";
  bool tallScreen = false;
  bool useFossil = true;
  // How the host hands the caller's line over: the command line's /C binding ("fd:5",
  // "tcp:127.0.0.1:4001,telnet"; empty when not given), and the one a DOOR32.SYS names (used
  // when neither the command line nor the host's environment gives one).
  std::string lineBinding;
  std::optional<platform::Binding> dropFileBinding;
  // DOOR32.SYS: the comm type (0 local, 1 serial, 2 telnet) and the caller's handle, with the
  // handle's line as written (which may hold no number at all).
  int32_t commType = 0;
  int32_t commHandle = -1;
  std::string commHandleLine;
  // The log file's path as the sysop wrote it (empty: no log); the minutes without a key after
  // which a caller is returned to the BBS (0: no limit); and whether a game that a caller leaves
  // by a lost carrier, the time limit or the inactivity limit counts as played.
  std::string logFile;
  uint16_t inactivityMinutes = 0;
  bool countDrops = false;
  // The sysop's word that only this machine uses the door directory: a share that keeps its
  // locks to one machine is then used all the same.
  bool oneMachine = false;
  // The local keyboard is the sysop's beyond doubt: the door's own logon, or a caller on a line,
  // beside whom the keyboard is the sysop's terminal. Not so in a visit that a drop file calls
  // local: a BBS that runs the door on the caller's own terminal writes "local" too, and the
  // keyboard may then be the caller's. The shell is opened from such a keyboard only with the
  // control file's LOCALSHELL (localShell).
  bool sysopKeyboard = true;
  bool localShell = false;
  // The caller's character set as the control file sets it (auto: the caller's terminal is
  // asked), and what start-up found out about the caller's terminal.
  platform::Charset charsetSetting = platform::Charset::kAuto;
  platform::CallerTerminal terminal;
  // Set when the drop file was BBSDEV.DRP.
  std::optional<BbsdevInfo> bbsdev;
  // A door server's settings, and the tag of its caller's BBS (empty for an untagged caller and
  // for every caller of a door that no rlogin line serves).
  ServerSettings server;
  std::string callerTag;
};

// Text cut to at most n characters, as fields store it.
std::string Cut(std::string_view text, size_t n);
// Letters a to z made upper case; every other byte unchanged.
using platform::UpperCase;

// The software name and drop-file name shown for a code ("" for a code out of range); the
// drop-file name has its "x" replaced by the node number.
std::string_view SoftwareName(uint8_t bbsType);
std::string DropFileName(uint8_t bbsType, uint8_t nodeNumber);

}  // namespace door
