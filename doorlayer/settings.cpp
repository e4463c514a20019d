// The sysop's part of DoorInfo: built-in defaults, then the control file's keyword lines, then
// the command-line switches.
#include "doorlayer/settings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doorlayer/door.h"
#include "doorlayer/doorinfo.h"
#include "doorlayer/numbers.h"
#include "doorlayer/setuperror.h"
#include "platform/dos/files.h"
#include "platform/dos/textfile.h"
#include "platform/program.h"

namespace door {
namespace {

// Keyword, argument and rest are each kept to this many characters.
constexpr size_t kFieldLength = 80;

constexpr const char* kInvalidParameter = "Invalid parameter";

// The parts of one control-file line. Only the space separates words; a tab belongs to the word.
struct ControlLine {
  std::string keyword;   // first word, upper case
  std::string argument;  // second word, upper case
  std::string rest;      // everything after the first word, trimmed, case kept
  std::string path;      // the same, not cut to 80 characters: a path cut short names another
};

bool IsCommentOrBlank(std::string_view line) {
  if (line.find_first_not_of(' ') == std::string_view::npos) return true;
  // A ";" counts in the first two columns only, so " ;MONO" is a comment too.
  return line[0] == ';' || (line.size() > 1 && line[1] == ';');
}

std::string_view TrimSpaces(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// The word that starts at or after pos; pos is left just behind it.
std::string_view NextWord(std::string_view line, size_t& pos) {
  size_t start = line.find_first_not_of(' ', pos);
  if (start == std::string_view::npos) {
    pos = line.size();
    return {};
  }
  size_t end = line.find(' ', start);
  if (end == std::string_view::npos) end = line.size();
  pos = end;
  return line.substr(start, end - start);
}

ControlLine SplitControlLine(std::string_view line) {
  ControlLine parts;
  size_t pos = 0;
  parts.keyword = Cut(UpperCase(NextWord(line, pos)), kFieldLength);
  size_t afterKeyword = pos;
  parts.path = Cut(TrimSpaces(line.substr(afterKeyword)), kTextLength);
  parts.rest = Cut(parts.path, kFieldLength);
  parts.argument = Cut(UpperCase(NextWord(line, pos)), kFieldLength);
  return parts;
}

void SetDefaults(DoorInfo& info) {
  info.maxTime = 999;
  info.quietLocal = false;
  info.localColor = true;
  info.sysopFirstName = "TOBIAS";
  info.sysopLastName = "QUELL";
  info.bbsName = "The Not-Yet-Named bbs";
  info.bbsType = kLocalLogon;
  info.comPort = 1;
  info.forcedComPort = 0;
  info.statusForeColor = 0;
  info.statusBackColor = 7;
  info.statusLineOn = true;
  info.color1 = false;
  info.tallScreen = false;
  info.useFossil = true;
  info.logFile.clear();
  info.inactivityMinutes = 0;
  info.countDrops = false;
  info.oneMachine = false;
  info.localShell = false;
}

// Minutes of the inactivity limit: a number from 1 up; anything else, 0 included, is no limit.
uint16_t InactivityMinutes(std::string_view text) {
  int32_t n = TextToNumber(text);
  if (n <= 0) return 0;
  return n > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(n);
}

}  // namespace

std::optional<SetupError> ApplyControlLine(std::string_view line, DoorInfo& info) {
  if (IsCommentOrBlank(line)) return std::nullopt;
  const ControlLine parts = SplitControlLine(line);
  const std::string& key = parts.keyword;

  if (key == "QUIET") {
    info.quietLocal = true;
  } else if (key == "FORCECOM") {
    // The forced port is kept apart too: it wins over the drop file's port later on.
    info.comPort = Low8(TextToNumber(parts.argument));
    info.forcedComPort = info.comPort;
  } else if (key == "COLOR") {
    info.localColor = true;
  } else if (key == "MONO") {
    info.localColor = false;
  } else if (key == "SYSOPFIRST") {
    info.sysopFirstName = Cut(parts.rest, kNameLength);
  } else if (key == "SYSOPLAST") {
    info.sysopLastName = Cut(parts.rest, kNameLength);
  } else if (key == "BBSNAME") {
    info.bbsName = Cut(parts.rest, kBbsNameLength);
  } else if (key == "BBSTYPE") {
    for (const BbsTypeWord& entry : kBbsTypeWords) {
      if (parts.argument == entry.word) {
        info.bbsType = entry.code;
        return std::nullopt;
      }
    }
    return SetupError{kInvalidParameter};
  } else if (key == "STATUS") {
    if (parts.argument == "ON") {
      info.statusLineOn = true;
    } else if (parts.argument == "OFF") {
      info.statusLineOn = false;
    } else {
      return SetupError{kInvalidParameter};
    }
  } else if (key == "MAXTIME") {
    info.maxTime = Low16(TextToNumber(parts.argument));
  } else if (key == "INTERNAL") {
    info.useFossil = false;
  } else if (key == "STATFORE") {
    info.statusForeColor = Low8(TextToNumber(parts.argument));
  } else if (key == "STATBACK") {
    info.statusBackColor = Low8(TextToNumber(parts.argument));
  } else if (key == "COLOR1") {
    info.color1 = true;
  } else if (key == "43LINE") {
    info.tallScreen = true;
  } else if (key == "COMPORT") {
    info.comPort = Low8(TextToNumber(parts.argument));
  } else if (key == "LOGFILE") {
    // The path as written, spaces and case kept; without one there is no log.
    info.logFile = parts.path;
  } else if (key == "INACTIVITY") {
    info.inactivityMinutes = InactivityMinutes(parts.argument);
  } else if (key == "COUNTDROPS") {
    info.countDrops = true;
  } else if (key == "ONEMACHINE") {
    info.oneMachine = true;
  } else if (key == "LOCALSHELL") {
    info.localShell = true;
  } else if (key == "CHARSET") {
    // The caller's character set for every line: AUTO asks the caller's terminal.
    if (parts.argument == "UTF8") {
      info.charsetSetting = platform::Charset::kUtf8;
    } else if (parts.argument == "CP437") {
      info.charsetSetting = platform::Charset::kCp437;
    } else if (parts.argument == "AUTO") {
      info.charsetSetting = platform::Charset::kAuto;
    } else {
      return SetupError{kInvalidParameter};
    }
  }
  // SOUNDBLASTER, SBINT and SBADDR are accepted for old control files and change nothing, as
  // does any word not listed here.
  return std::nullopt;
}

void ApplyCommandLine(const std::vector<std::string>& args, DoorInfo& info) {
  enum class Mode { kNone, kMaintenance, kLocal, kDropFile } mode = Mode::kNone;
  info.dropPath.clear();

  for (const std::string& arg : args) {
    const std::string param = UpperCase(arg);
    if (param.size() < 2 || param[0] != '/') continue;
    // The value is the rest of this same parameter: "/N 2" is two parameters and gives node 0.
    const std::string_view value = std::string_view(param).substr(2);
    switch (param[1]) {
      case 'L':
        mode = Mode::kLocal;
        break;
      case 'M':
        mode = Mode::kMaintenance;
        break;
      case 'S':
        mode = Mode::kDropFile;
        break;
      case 'N':
        info.nodeNumber = Low8(TextToNumber(value));
        break;
      case 'C':
        // The binding keeps its case: a device path or a host name is not upper-cased.
        info.lineBinding = Cut(std::string_view(arg).substr(2), kTextLength);
        break;
      case 'P': {
        std::string path(value);
        if (path.empty() || path.back() != '\\') path += '\\';
        info.dropPath = Cut(path, kTextLength);
        break;
      }
      default:
        break;
    }
  }

  switch (mode) {
    case Mode::kNone:
      break;
    case Mode::kMaintenance:
      info.bbsType = kMaintenance;
      break;
    case Mode::kLocal:
      info.bbsType = kLocalLogon;
      break;
    case Mode::kDropFile:
      info.bbsType = kDorinfo;
      break;
  }
}

namespace {

// Ends the door with a start-up error met in the control file. The door ends before it takes
// the command line; only its node number is looked at, so that the log names the node that met
// the error.
[[noreturn]] void FailInControlFile(Door& door, std::string_view message,
                                    std::string_view detail) {
  DoorInfo commandLine;
  commandLine.nodeNumber = door.info.nodeNumber;
  ApplyCommandLine(door.args, commandLine);
  door.info.nodeNumber = commandLine.nodeNumber;
  FailSetup(door, message, detail);
}

// The sysop's detail of a control-file line that stopped the door: the file, the line's number
// and, since the screen's message does not show it, the line itself (its first 80 characters).
std::string LineDetail(const std::string& controlFileName, size_t number, std::string_view line) {
  return platform::PathLookedAt(controlFileName) + ", line " + std::to_string(number) + ": " +
         std::string(line.substr(0, 80));
}

// The line of a control file's beginning in which reading it stopped: one more than the line
// ends it holds (CR LF, LF or CR).
size_t StoppedInLine(std::string_view bytes) {
  size_t line = 1;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')))
      ++line;
  }
  return line;
}

}  // namespace

void LoadDoorSettings(Door& door, const std::string& controlFileName) {
  SetDefaults(door.info);

  // The whole file is read at once; reading never keeps the door on another node out.
  platform::ReadResult file = platform::ReadWholeFile(controlFileName, platform::kMaxControlFile);
  if (file.error == platform::kReadError) {
    // The file opened but could not be read through: the DOS read error, as for any data file.
    platform::RunError(platform::kReadError);
  }
  if (file.error != platform::kOk) {
    ShowSetupError(door, "Configuration file, " + controlFileName + ", is missing!",
                   FileDetail(controlFileName));
    platform::Halt(104);
  }

  // Every line counts, so a file whose text goes on past the bound is refused rather than read
  // in part; a Ctrl-Z within the bound ends the text, and what follows it is no line.
  if (file.cutShort && file.bytes.find('\x1a') == std::string::npos) {
    FailInControlFile(door,
                      "Configuration file, " + controlFileName + ", is over " +
                          std::to_string(platform::kMaxControlFile >> 20) +
                          " MB: stopped in line " + std::to_string(StoppedInLine(file.bytes)),
                      platform::PathLookedAt(controlFileName));
  }

  platform::TextReader reader(std::move(file.bytes));
  for (size_t number = 1; !reader.AtEnd(); ++number) {
    const std::string line = reader.ReadLine();
    if (std::optional<SetupError> error = ApplyControlLine(line, door.info)) {
      FailInControlFile(door, error->message, LineDetail(controlFileName, number, line));
    }
  }

  ApplyCommandLine(door.args, door.info);
}

}  // namespace door
