// The drop-file readers: which lines and bytes of each BBS family's file become which DoorInfo
// fields. Text files are read line by line (CR LF, LF or CR ends a line, Ctrl-Z ends the file);
// lines beyond the end read as empty, so a short file gives empty names and zero numbers.
#include "doorlayer/dropreaders.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "doorlayer/doorinfo.h"
#include "doorlayer/mbf.h"
#include "doorlayer/numbers.h"
#include "platform/dos/textfile.h"

namespace door {
namespace {

// A whole day: the time given to a caller whom the BBS sets no limit.
constexpr int16_t kDay = 24 * 60;

// Minutes as a BBS writes them into a 16-bit field. A count of 32768 or more does not fit it,
// and BBSes that keep the time in 16 bits write 65535 (read as -1, the same bits) for a caller
// without a limit: each is a day, which the time cap brings down to MAXTIME. Any other count is
// kept as it is, a negative one included (that caller has no time left).
int16_t MinutesGiven(int64_t written) {
  if (written >= 32768 || written == -1) return kDay;
  return Signed16(static_cast<int32_t>(written));
}

// The lines of a text drop file, counted from 1 as the formats count them.
class DropLines {
 public:
  explicit DropLines(std::string_view bytes) : reader_(std::string(bytes)) {}
  std::string Next() { return reader_.ReadLine(); }
  void Skip(int count) {
    for (int i = 0; i < count; ++i) reader_.ReadLine();
  }

 private:
  platform::TextReader reader_;
};

std::string_view TrimTrailingSpaces(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// DORINFO's trimming of a number line: one leading space off, every trailing space off.
std::string_view TrimDorinfo(std::string_view text) {
  if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return TrimTrailingSpaces(text);
}

// The number of one character of the line (the "2" of "COM2"); 0 when the line is shorter.
int32_t DigitAt(std::string_view line, size_t index) {
  return index < line.size() ? TextToNumber(line.substr(index, 1)) : 0;
}

// CALLINFO.BBS's port: "COM1" as the layout has it, or a bare "1" as some BBSes write it.
int32_t CallinfoPort(std::string_view line) {
  if (UpperCase(line.substr(0, 3)) == "COM") return DigitAt(line, 3);
  return TextToNumber(line);
}

// A quotient rounded to the nearest whole number, halves away from zero.
int64_t RoundedDivide(int64_t value, int64_t divisor) {
  const int64_t magnitude = (value < 0 ? -value : value) + divisor / 2;
  return value < 0 ? -(magnitude / divisor) : magnitude / divisor;
}

bool IsPad(char c) {
  return c == ' ' || c == '\0';
}

// Spaces and NUL bytes off both ends of a fixed-width name field, stopping when one character
// is left: a field of nothing but padding keeps a single space, as the BBS's own reader did.
std::string TrimPadding(std::string_view field) {
  while (field.size() > 1 && IsPad(field.back())) field.remove_suffix(1);
  while (field.size() > 1 && IsPad(field.front())) field.remove_prefix(1);
  return std::string(field);
}

}  // namespace

void SplitAtEverySpace(std::string_view line, std::string& first, std::string& last) {
  const size_t space = line.find(' ');
  first = Cut(line.substr(0, space), kNameLength);
  std::string rest;
  if (space != std::string_view::npos) {
    for (char c : line.substr(space + 1)) {
      if (c != ' ') rest += c;
    }
  }
  last = Cut(rest, kNameLength);
}

void SplitAtFirstSpace(std::string_view line, std::string& first, std::string& last) {
  const size_t space = line.find(' ');
  first = Cut(line.substr(0, space), kNameLength);
  last = space == std::string_view::npos ? std::string() : Cut(line.substr(space + 1), kNameLength);
}

void ReadDorinfo(std::string_view bytes, DoorInfo& info) {
  DropLines lines(bytes);
  info.localMode = false;

  lines.Skip(3);
  info.comPort = Low8(DigitAt(lines.Next(), 3));  // "COM2"
  if (info.comPort == 0) info.localMode = true;

  // "2400 BAUD,N,8,1", "38400 BAUD" or a bare "57600": the speed is the number that the line
  // starts with. A line "LOCAL" or "0 BAUD" gives none, and means a local caller.
  const std::string speedLine = lines.Next();
  std::string_view speed = speedLine;
  while (!speed.empty() && speed.front() == ' ') speed.remove_prefix(1);
  size_t digits = 0;
  while (digits < speed.size() && speed[digits] >= '0' && speed[digits] <= '9') ++digits;
  info.baudRate = Low16(TextToNumber(speed.substr(0, digits)));
  if (info.baudRate == 0) info.localMode = true;

  lines.Skip(1);
  info.userFirstName = Cut(lines.Next(), kNameLength);
  info.userLastName = Cut(lines.Next(), kNameLength);
  lines.Skip(1);
  // The file's graphics value counts from 0; COLOR1 in the control file raises it one more.
  const int32_t graphics = TextToNumber(TrimDorinfo(lines.Next()));
  info.graphicsLevel = Low8(graphics + 1 + (info.color1 ? 1 : 0));
  info.accessLevel = Low16(TextToNumber(TrimDorinfo(lines.Next())));
  info.timeLeft = MinutesGiven(TextToNumber(TrimDorinfo(lines.Next())));
}

bool ReadPcBoard12(std::string_view bytes, DoorInfo& info) {
  if (bytes.size() < kPcBoardRecord) return false;
  const std::string_view record = bytes.substr(0, kPcBoardRecord);
  info.accessLevel = 0;
  info.localMode = false;

  // Two characters of the connect speed: "12", "24", "48", "96", "19", or "Lo" for local.
  const char s1 = record[10], s2 = record[11];
  info.baudRate = 300;
  if (s1 == '1' && s2 == '2') info.baudRate = 1200;
  if (s1 == '2') info.baudRate = 2400;
  if (s1 == '4') info.baudRate = 4800;
  if (s1 == '9') info.baudRate = 9600;
  if (s1 == '1' && s2 == '9') info.baudRate = 19200;
  if (s1 == 'L') info.localMode = true;

  // The name field: the first space or NUL ends the first name; later ones are dropped.
  std::string first, last;
  std::string* current = &first;
  for (char c : record.substr(14, 25)) {
    if (IsPad(c)) {
      current = &last;
    } else {
      *current += c;
    }
  }
  info.userFirstName = Cut(first, kNameLength);
  info.userLastName = Cut(last, kNameLength);

  info.graphicsLevel = record[57] == '0' ? 1 : 3;

  // Three clock readings in seconds; what is left is B - (C - A), turned into whole minutes.
  const double a = std::trunc(MbfSingleToDouble(record.substr(72, 4)));
  const double b = std::trunc(MbfSingleToDouble(record.substr(76, 4)));
  const double c = std::trunc(MbfSingleToDouble(record.substr(80, 4)));
  double minutes = std::round((b - (c - a)) / 60.0);  // halves away from zero
  if (minutes < 0) minutes = 0;
  if (minutes > 255) minutes = 255;
  info.timeLeft = static_cast<int16_t>(minutes);
  return true;
}

void ReadChainTxt(std::string_view bytes, DoorInfo& info) {
  DropLines lines(bytes);

  lines.Skip(1);
  SplitAtEverySpace(lines.Next(), info.userFirstName, info.userLastName);
  lines.Skip(8);
  info.accessLevel = Low16(TextToNumber(lines.Next()));
  lines.Skip(2);
  const bool ansi = lines.Next() != "0";
  info.graphicsLevel = ansi ? 3 : 1;
  info.ansiOn = ansi;
  info.localMode = lines.Next() == "0";

  // Seconds left, with a fraction: "3600.00". Only the whole seconds count.
  const std::string secondsLine = lines.Next();
  std::string_view seconds = secondsLine;
  while (!seconds.empty() && seconds.front() == ' ') seconds.remove_prefix(1);
  seconds = seconds.substr(0, seconds.find('.'));
  // The file counts seconds, so only a count of minutes too big for the field means no limit.
  const int64_t minutes = RoundedDivide(TextToNumber(seconds), 60);
  info.timeLeft = minutes >= 32768 ? kDay : Signed16(static_cast<int32_t>(minutes));

  lines.Skip(3);
  info.baudRate = Low16(TextToNumber(lines.Next()));
  info.comPort = Low8(TextToNumber(lines.Next()));
  info.bbsName = Cut(lines.Next(), kBbsNameLength);
  SplitAtEverySpace(lines.Next(), info.sysopFirstName, info.sysopLastName);
}

void ReadInfoBbs(std::string_view bytes, DoorInfo& info) {
  DropLines lines(bytes);

  SplitAtFirstSpace(lines.Next(), info.userFirstName, info.userLastName);
  info.baudRate = Low16(TextToNumber(lines.Next()));
  info.comPort = Low8(TextToNumber(lines.Next()));
  info.accessLevel = Low16(TextToNumber(lines.Next()));
  info.localMode = UpperCase(lines.Next()) == "TRUE";
  lines.Skip(1);
  info.timeLeft = MinutesGiven(TextToNumber(lines.Next()));
  // Compared as it stands: a lower-case "true" here means plain text.
  const bool ansi = lines.Next() == "TRUE";
  info.graphicsLevel = ansi ? 3 : 1;
  info.ansiOn = ansi;
  lines.Skip(1);
}

void ReadCallinfo(std::string_view bytes, DoorInfo& info) {
  DropLines lines(bytes);

  SplitAtFirstSpace(lines.Next(), info.userFirstName, info.userLastName);
  lines.Skip(2);
  info.accessLevel = Low16(TextToNumber(lines.Next()));
  info.timeLeft = MinutesGiven(TextToNumber(lines.Next()));
  const bool colour = UpperCase(lines.Next()) == "COLOR";
  info.graphicsLevel = colour ? 3 : 1;
  info.ansiOn = colour;
  lines.Skip(21);
  info.localMode = UpperCase(lines.Next()) != "REMOTE";
  info.comPort = Low8(CallinfoPort(lines.Next()));
  lines.Skip(1);
  info.baudRate = Low16(TextToNumber(lines.Next()));
}

bool ReadPcBoard14(std::string_view bytes, DoorInfo& info) {
  if (bytes.size() < kPcBoardRecord) return false;
  const std::string_view record = bytes.substr(0, kPcBoardRecord);

  // "Y" is colour; "N", "7" and anything else unknown are taken as plain text.
  const uint8_t graphics = record[11] == 'Y' ? 2 : 0;
  info.baudRate = Low16(TextToNumber(TrimTrailingSpaces(record.substr(13, 5))));
  info.userFirstName = Cut(TrimPadding(record.substr(25, 15)), kNameLength);
  const std::string_view fullName = record.substr(84, 25);
  const size_t space = fullName.find(' ');
  info.userLastName =
      Cut(TrimPadding(space == std::string_view::npos ? fullName : fullName.substr(space + 1)),
          kNameLength);
  info.timeLeft = MinutesGiven(static_cast<int16_t>(static_cast<uint8_t>(record[109]) |
                                                    (static_cast<uint8_t>(record[110]) << 8)));
  info.comPort = Low8(TextToNumber(record.substr(125, 1)));

  // The record's own security level is not read: every caller gets 50.
  info.accessLevel = 50;
  info.graphicsLevel = graphics + 1;
  if (info.baudRate == 0) info.comPort = 0;
  info.localMode = info.baudRate == 0 || info.comPort == 0;
  return true;
}

void ReadDoorSys(std::string_view bytes, DoorInfo& info) {
  DropLines lines(bytes);

  // "COM1:": off go "COM" and then the second character of what is left.
  std::string port = lines.Next();
  port.erase(0, 3);
  if (port.size() > 1) port.erase(1, 1);
  info.comPort = Low8(TextToNumber(port));
  info.localMode = info.comPort == 0;

  lines.Skip(3);
  info.baudRate = Low16(TextToNumber(lines.Next()));
  lines.Skip(4);
  SplitAtEverySpace(UpperCase(lines.Next()), info.userFirstName, info.userLastName);
  lines.Skip(4);
  info.accessLevel = Low16(TextToNumber(lines.Next()));
  lines.Skip(3);
  info.timeLeft = MinutesGiven(TextToNumber(lines.Next()));
  info.graphicsLevel = lines.Next() == "GR" ? 3 : 1;
}

void ReadSfDoors(std::string_view bytes, DoorInfo& info) {
  DropLines lines(bytes);

  lines.Skip(1);
  SplitAtEverySpace(UpperCase(lines.Next()), info.userFirstName, info.userLastName);
  lines.Skip(2);
  info.baudRate = Low16(TextToNumber(lines.Next()));
  info.localMode = info.baudRate == 0;
  info.comPort = Low8(TextToNumber(lines.Next()));
  info.localMode = info.comPort == 0;  // the port decides, whatever the speed said
  info.timeLeft = MinutesGiven(TextToNumber(lines.Next()));
  lines.Skip(2);
  info.graphicsLevel = UpperCase(lines.Next()) == "TRUE" ? 3 : 1;
  info.accessLevel = Low16(TextToNumber(lines.Next()));
}

void ReadJumper(std::string_view bytes, DoorInfo& info) {
  DropLines lines(bytes);
  info.localMode = false;
  info.accessLevel = 0;  // the file carries no security level

  lines.Skip(4);
  info.userFirstName = Cut(lines.Next(), kNameLength);
  info.userLastName = Cut(lines.Next(), kNameLength);
  lines.Skip(1);
  info.timeLeft = MinutesGiven(TextToNumber(lines.Next()));
  info.comPort = Low8(TextToNumber(lines.Next()));
  if (info.comPort == 0) info.localMode = true;
  info.baudRate = Low16(TextToNumber(lines.Next()));
  if (info.baudRate == 0) info.localMode = true;
  lines.Skip(4);
  const std::string colour = lines.Next();
  const std::string ansi = lines.Next();
  if (ansi == "TRUE") {
    info.graphicsLevel = 3;
  } else if (colour == "TRUE" && ansi == "FALSE") {
    info.graphicsLevel = 2;
  } else {
    info.graphicsLevel = 1;
  }
}

int16_t Door32Minutes(int32_t written) {
  if (written == -1) return kDay;  // no limit, as a 16-bit writer gives it
  if (written <= kDay) return Signed16(written);
  if (written % 60 == 0 && written / 60 <= kDay) return static_cast<int16_t>(written / 60);
  return kDay;
}

void ReadDoor32(std::string_view bytes, DoorInfo& info) {
  DropLines lines(bytes);
  info.commType = TextToNumber(lines.Next());
  info.commHandleLine = lines.Next();
  info.commHandle = TextToNumber(info.commHandleLine);
  info.baudRate = Low16(TextToNumber(lines.Next()));
  lines.Skip(2);  // the BBS software's name and the caller's record number
  std::string realName = lines.Next();
  std::string alias = lines.Next();
  SplitAtEverySpace(UpperCase(realName.empty() ? alias : realName), info.userFirstName,
                    info.userLastName);
  info.accessLevel = Low16(TextToNumber(lines.Next()));
  info.timeLeft = Door32Minutes(TextToNumber(lines.Next()));
  info.graphicsLevel = TextToNumber(lines.Next()) >= 1 ? 3 : 1;  // 0 ASCII; ANSI and beyond
  info.nodeNumber = Low8(TextToNumber(lines.Next()));
  // The caller's line is decided from the handle once the file is read; until then remote.
  info.localMode = false;
  info.comPort = 1;
}

}  // namespace door
