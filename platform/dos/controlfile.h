// The door's control file, MOONFLIP.CTL: the grammar of its keyword lines, its keywords and the
// words they take. The door reads its settings by it, and mfconfig by it writes ten of the lines
// and keeps every other line as it stands.
//
// A DOS text file read line by line as TextReader reads lines: a line ends in CR LF, LF alone or
// CR alone, a Ctrl-Z ends the text, and a line is taken as its first 255 characters. Within a
// line only the space separates words; a tab belongs to the word. A line that is empty, holds
// only spaces, or has ";" in its first or second column is a comment.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/textfile.h"

namespace platform {

namespace control {

// The keywords, as the door compares them (the line's first word, upper-cased).
constexpr std::string_view kQuiet = "QUIET";
constexpr std::string_view kForceCom = "FORCECOM";
constexpr std::string_view kColor = "COLOR";
constexpr std::string_view kMono = "MONO";
constexpr std::string_view kSysopFirst = "SYSOPFIRST";
constexpr std::string_view kSysopLast = "SYSOPLAST";
constexpr std::string_view kBbsName = "BBSNAME";
constexpr std::string_view kBbsType = "BBSTYPE";
constexpr std::string_view kStatus = "STATUS";
constexpr std::string_view kMaxTime = "MAXTIME";
constexpr std::string_view kInternal = "INTERNAL";
constexpr std::string_view kStatFore = "STATFORE";
constexpr std::string_view kStatBack = "STATBACK";
constexpr std::string_view kColor1 = "COLOR1";
constexpr std::string_view kTallScreen = "43LINE";
constexpr std::string_view kComPort = "COMPORT";
constexpr std::string_view kLogFile = "LOGFILE";
constexpr std::string_view kInactivity = "INACTIVITY";
constexpr std::string_view kCountDrops = "COUNTDROPS";
constexpr std::string_view kOneMachine = "ONEMACHINE";
constexpr std::string_view kLocalShell = "LOCALSHELL";
constexpr std::string_view kCharset = "CHARSET";
// A door server's: the BBSes it serves and their links, callers without a tag, the minutes of a
// visit, and a server of one BBS's callers.
constexpr std::string_view kBbsTag = "BBSTAG";
constexpr std::string_view kUntagged = "UNTAGGED";
constexpr std::string_view kVisitTime = "VISITTIME";
constexpr std::string_view kOneBbs = "ONEBBS";

// STATUS's words.
constexpr std::string_view kOn = "ON";
constexpr std::string_view kOff = "OFF";

// CHARSET's words: the caller's character set, or AUTO to ask the caller's terminal.
constexpr std::string_view kUtf8 = "UTF8";
constexpr std::string_view kCp437 = "CP437";
constexpr std::string_view kAuto = "AUTO";

// The links of BBSTAG and UNTAGGED, as their words begin (upper-cased): port:N, the server's own
// port that the connection came in on; from:ADDRESS or from:ADDRESS/BITS, the caller's address.
constexpr std::string_view kLinkPort = "PORT:";
constexpr std::string_view kLinkFrom = "FROM:";

// BBSTYPE's words, one per drop file or local logon (the door gives each its BBS type code).
namespace bbs {
constexpr std::string_view kLocal = "LOCAL";
constexpr std::string_view kSysop = "SYSOP";
constexpr std::string_view kPcb12 = "PCB12";
constexpr std::string_view kWwiv = "WWIV";
constexpr std::string_view kQuick = "QUICK";
constexpr std::string_view kRbbs = "RBBS";
constexpr std::string_view kPhoenix = "PHOENIX";
constexpr std::string_view kWildcat = "WILDCAT";
constexpr std::string_view kPcb14 = "PCB14";
constexpr std::string_view kDoorSys = "DOORSYS";
constexpr std::string_view kSpitfire = "SPITFIRE";
constexpr std::string_view kTwoAm = "2AM";
constexpr std::string_view kDoor32 = "DOOR32";
constexpr std::string_view kBbsdev = "BBSDEV";
}  // namespace bbs

}  // namespace control

// Keyword, argument and rest are each kept to this many characters.
constexpr size_t kControlFieldLength = 80;

// The parts of one keyword line.
struct ControlLine {
  std::string keyword;   // the first word, upper case
  std::string argument;  // the second word, upper case
  std::string rest;      // everything after the first word, trimmed, case kept
  std::string path;      // the same, not cut to 80 characters: a path cut short names another
};

// The parts of a line as the door reads it (its first 255 characters); nothing for a comment or
// a blank line.
std::optional<ControlLine> ParseControlLine(std::string_view line);

// One line of a control file: as the door reads it, and as it stands in the file.
struct ControlFileLine {
  std::string text;        // the line's first 255 characters, without its end
  std::string_view whole;  // the whole line, without its end
  std::string_view bytes;  // the whole line with its own end (none on a last line without one)
};

// The lines of a control file's bytes, one after the other, and what follows a Ctrl-Z.
class ControlFileReader {
 public:
  // The bytes are not copied: they must outlive the reader.
  explicit ControlFileReader(std::string_view file);

  // The next line into line; false past the last one.
  bool Next(ControlFileLine& line);
  // From a Ctrl-Z to the file's end (the Ctrl-Z included): no line, once Next has said false.
  std::string_view Tail() const;

 private:
  std::string_view file_;
  TextReader reader_;
};

}  // namespace platform
