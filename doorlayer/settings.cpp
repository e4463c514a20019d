// The sysop's part of DoorInfo: built-in defaults, then the control file's keyword lines, then
// the command-line switches.
#include "doorlayer/settings.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doorlayer/door.h"
#include "doorlayer/doorinfo.h"
#include "doorlayer/numbers.h"
#include "doorlayer/serverlinks.h"
#include "doorlayer/setuperror.h"
#include "platform/dos/controlfile.h"
#include "platform/dos/files.h"
#include "platform/program.h"

namespace door {
namespace {

constexpr const char* kInvalidParameter = "Invalid parameter";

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
  info.server = ServerSettings{};
}

// The links that a line's words name, from its word number first (0 the first) on; false when
// a word is no link.
bool ReadLinks(std::string_view words, size_t first, std::vector<ServerLink>& links) {
  size_t n = 0, pos = 0;
  while (pos < words.size()) {
    size_t start = words.find_first_not_of(' ', pos);
    if (start == std::string_view::npos) break;
    size_t end = std::min(words.find(' ', start), words.size());
    pos = end;
    if (n++ < first) continue;
    std::optional<ServerLink> link = ParseServerLink(words.substr(start, end - start));
    if (!link) return false;
    links.push_back(*link);
  }
  return true;
}

// BBSTAG: a tag that is none leaves the line unread; a tag given again takes its new links.
platform::Result<void, SetupError> ApplyBbsTag(const platform::ControlLine& parts,
                                               ServerSettings& server) {
  ServedBbs bbs{parts.argument, {}};
  if (!IsBbsTag(bbs.tag)) return {};
  if (!ReadLinks(parts.path, 1, bbs.links)) return platform::Fail(SetupError{kInvalidParameter});
  std::erase_if(server.bbses, [&bbs](const ServedBbs& old) { return old.tag == bbs.tag; });
  server.bbses.push_back(std::move(bbs));
  return {};
}

// Minutes of the inactivity limit: a number from 1 up; anything else, 0 included, is no limit.
uint16_t InactivityMinutes(std::string_view text) {
  int32_t n = TextToNumber(text);
  if (n <= 0) return 0;
  return n > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(n);
}

}  // namespace

platform::Result<void, SetupError> ApplyControlLine(std::string_view line, DoorInfo& info) {
  namespace ctl = platform::control;
  const std::optional<platform::ControlLine> parts = platform::ParseControlLine(line);
  if (!parts) return {};
  const std::string& key = parts->keyword;
  const std::string& argument = parts->argument;

  if (key == ctl::kQuiet) {
    info.quietLocal = true;
  } else if (key == ctl::kForceCom) {
    // The forced port is kept apart too: it wins over the drop file's port later on.
    info.comPort = Low8(TextToNumber(argument));
    info.forcedComPort = info.comPort;
  } else if (key == ctl::kColor) {
    info.localColor = true;
  } else if (key == ctl::kMono) {
    info.localColor = false;
  } else if (key == ctl::kSysopFirst) {
    info.sysopFirstName = Cut(parts->rest, kNameLength);
  } else if (key == ctl::kSysopLast) {
    info.sysopLastName = Cut(parts->rest, kNameLength);
  } else if (key == ctl::kBbsName) {
    info.bbsName = Cut(parts->rest, kBbsNameLength);
  } else if (key == ctl::kBbsType) {
    for (const BbsTypeWord& entry : kBbsTypeWords) {
      if (argument == entry.word) {
        info.bbsType = entry.code;
        return {};
      }
    }
    return platform::Fail(SetupError{kInvalidParameter});
  } else if (key == ctl::kStatus) {
    if (argument == ctl::kOn) {
      info.statusLineOn = true;
    } else if (argument == ctl::kOff) {
      info.statusLineOn = false;
    } else {
      return platform::Fail(SetupError{kInvalidParameter});
    }
  } else if (key == ctl::kMaxTime) {
    info.maxTime = Low16(TextToNumber(argument));
  } else if (key == ctl::kInternal) {
    info.useFossil = false;
  } else if (key == ctl::kStatFore) {
    info.statusForeColor = Low8(TextToNumber(argument));
  } else if (key == ctl::kStatBack) {
    info.statusBackColor = Low8(TextToNumber(argument));
  } else if (key == ctl::kColor1) {
    info.color1 = true;
  } else if (key == ctl::kTallScreen) {
    info.tallScreen = true;
  } else if (key == ctl::kComPort) {
    info.comPort = Low8(TextToNumber(argument));
  } else if (key == ctl::kLogFile) {
    // The path as written, spaces and case kept; without one there is no log.
    info.logFile = parts->path;
  } else if (key == ctl::kInactivity) {
    info.inactivityMinutes = InactivityMinutes(argument);
  } else if (key == ctl::kCountDrops) {
    info.countDrops = true;
  } else if (key == ctl::kOneMachine) {
    info.oneMachine = true;
  } else if (key == ctl::kLocalShell) {
    info.localShell = true;
  } else if (key == ctl::kBbsTag) {
    return ApplyBbsTag(*parts, info.server);
  } else if (key == ctl::kUntagged) {
    // Without link words, untagged callers are taken from any link.
    std::vector<ServerLink> links;
    if (!ReadLinks(parts->path, 0, links)) return platform::Fail(SetupError{kInvalidParameter});
    info.server.untaggedLinks = std::move(links);
    info.server.untaggedTaken = true;
  } else if (key == ctl::kVisitTime) {
    info.server.visitTime = Low16(TextToNumber(argument));
  } else if (key == ctl::kOneBbs) {
    info.server.oneBbs = true;
  } else if (key == ctl::kCharset) {
    // The caller's character set for every line: AUTO asks the caller's terminal.
    if (argument == ctl::kUtf8) {
      info.charsetSetting = platform::Charset::kUtf8;
    } else if (argument == ctl::kCp437) {
      info.charsetSetting = platform::Charset::kCp437;
    } else if (argument == ctl::kAuto) {
      info.charsetSetting = platform::Charset::kAuto;
    } else {
      return platform::Fail(SetupError{kInvalidParameter});
    }
  }
  // SOUNDBLASTER, SBINT and SBADDR are accepted for old control files and change nothing, as
  // does any word not listed here.
  return {};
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
        info.nodeNumberGiven = true;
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

// The line of a control file's beginning in which reading it stopped: the one after its last
// whole line (a line with its end).
size_t StoppedInLine(std::string_view bytes) {
  platform::ControlFileReader reader(bytes);
  platform::ControlFileLine line;
  size_t stopped = 1;
  while (reader.Next(line)) {
    if (line.bytes.size() > line.whole.size()) ++stopped;
  }
  return stopped;
}

}  // namespace

void LoadDoorSettings(Door& door, const std::string& controlFileName) {
  SetDefaults(door.info);

  // The whole file is read at once; reading never keeps the door on another node out.
  platform::ReadResult file = platform::ReadWholeFile(controlFileName, platform::kMaxControlFile);
  if (platform::CodeOf(file) == platform::kReadError) {
    // The file opened but could not be read through: the DOS read error, as for any data file.
    platform::RunError(file.error());
  }
  if (!file) {
    ShowSetupError(door, "Configuration file, " + controlFileName + ", is missing!",
                   FileDetail(controlFileName, file.error()));
    platform::Halt(104);
  }

  // Every line counts, so a file whose text goes on past the bound is refused rather than read
  // in part; a Ctrl-Z within the bound ends the text, and what follows it is no line.
  if (file->cutShort && file->bytes.find('\x1a') == std::string::npos) {
    FailInControlFile(door,
                      "Configuration file, " + controlFileName + ", is over " +
                          std::to_string(platform::kMaxControlFile >> 20) +
                          " MB: stopped in line " + std::to_string(StoppedInLine(file->bytes)),
                      platform::PathLookedAt(controlFileName));
  }

  platform::ControlFileReader reader(file->bytes);
  platform::ControlFileLine line;
  for (size_t number = 1; reader.Next(line); ++number) {
    if (const auto applied = ApplyControlLine(line.text, door.info); !applied) {
      FailInControlFile(door, applied.error().message,
                        LineDetail(controlFileName, number, line.text));
    }
  }

  ApplyCommandLine(door.args, door.info);
}

}  // namespace door
