// BBSDEV.DRP read whole: every line by the format's rules, each refusal naming its line.
#include "doorlayer/bbsdev.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doorlayer/dropreaders.h"
#include "platform/screen/cp437.h"
#include "platform/screen/utf8.h"

namespace door {

namespace {

constexpr int kLines = 19;
// The communications types, in the order of the format's table.
constexpr std::array<std::pair<std::string_view, BbsdevInfo::Channel>, 7> kChannels = {{
    {"local", BbsdevInfo::Channel::kLocal},
    {"stdio", BbsdevInfo::Channel::kStdio},
    {"socket", BbsdevInfo::Channel::kSocket},
    {"serial", BbsdevInfo::Channel::kSerial},
    {"winserial", BbsdevInfo::Channel::kWinSerial},
    {"uart", BbsdevInfo::Channel::kUart},
    {"fossil", BbsdevInfo::Channel::kFossil},
}};
// The PC's serial ports: the base and IRQ of COM1 to COM4.
constexpr std::array<std::string_view, 4> kUarts = {"03F8,4", "02F8,3", "03E8,4", "02E8,3"};

// A refusal: the line, the value as it stood (printable ASCII only, cut short) and what is wrong.
platform::Failure<std::string> Refusal(int line, std::string_view value, std::string_view what) {
  // Works byte by byte: a two-byte UTF-8 letter shows as two dots, so the cut after 40 bytes
  // cannot leave half a character in the message.
  std::string shown;
  for (char c : value.substr(0, 40)) {
    shown += c >= 0x20 && c < 0x7F ? c : '.';
  }
  if (value.size() > 40) shown += "...";
  return platform::Fail("BBSDEV.DRP line " + std::to_string(line) + ": \"" + shown + "\" " +
                        std::string(what));
}

// The refusal without a quoted value, for a line that is absent, empty or not plain text.
platform::Failure<std::string> LineNote(int line, std::string_view what) {
  return platform::Fail("BBSDEV.DRP line " + std::to_string(line) + ": " + std::string(what));
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A decimal number of digits only, within low to high; nothing otherwise.
std::optional<int64_t> Decimal(std::string_view text, int64_t low, int64_t high) {
  // Twelve digits stay below 10^12, so the sum cannot overflow before the range is tested. Leading
  // zeros are accepted within that length: "007" is 7. A sign or a blank is refused.
  if (text.empty() || text.size() > 12) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

// Folds ASCII letters only; the bytes of a UTF-8 sequence pass through unchanged.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// The character set's IANA name or one of its registered aliases.
std::optional<platform::Charset> CharsetNamed(std::string_view name) {
  for (std::string_view cp437 : {"IBM437", "CP437", "437", "csPC8CodePage437"}) {
    if (SameWord(name, cp437)) return platform::Charset::kCp437;
  }
  for (std::string_view utf8 : {"UTF-8", "csUTF8"}) {
    if (SameWord(name, utf8)) return platform::Charset::kUtf8;
  }
  return std::nullopt;
}

// A BCP 47 tag as far as its shape goes: a language of 2 to 8 letters, then subtags of 1 to 8
// letters or digits, each after a hyphen.
bool IsLanguageTag(std::string_view tag) {
  // For "en-US" the first pass takes "en" and moves past the hyphen, and the second takes "US" and
  // ends with true. An empty tag, "en-" and "en--US" each give an empty part and are refused.
  size_t at = 0;
  bool first = true;
  for (;;) {
    size_t end = tag.find('-', at);
    std::string_view part = tag.substr(at, end == std::string_view::npos ? end : end - at);
    if (part.empty() || part.size() > 8 || (first && part.size() < 2)) return false;
    for (char c : part) {
      bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      // Digits count only after the first part, so "es-419" passes and "4n" does not.
      if (!letter && !(IsDigit(c) && !first)) return false;
    }
    if (end == std::string_view::npos) return true;
    at = end + 1;
    first = false;
  }
}

// Well-formed UTF-8 with no control character (C0, DEL or C1): what every line must be.
Checked TextFault(int line, std::string_view text) {
  // The decoder is new for each line, so a sequence cannot run on across a line end.
  platform::Utf8Decoder decoder;
  for (char c : text) {
    platform::Utf8Decoder::Step step = decoder.Feed(static_cast<uint8_t>(c));
    if (step == platform::Utf8Decoder::Step::kBad || step == platform::Utf8Decoder::Step::kBroken)
      return LineNote(line, "is not UTF-8");
    // Inside a longer sequence there is no code point to test yet. The control test needs the
    // whole character: U+0085 arrives as the bytes C2 85, and neither of them alone shows that it
    // is a control.
    if (step != platform::Utf8Decoder::Step::kChar) continue;
    char32_t code = decoder.CodePoint();
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
      return LineNote(line, "holds a control character");
  }
  // A sequence cut off by the line's end has met no bad byte; only the unfinished state shows it.
  if (decoder.Pending()) return LineNote(line, "is not UTF-8");
  return {};
}

// The file's lines, each without its CR LF or LF; the refusal when there are not 19.
Checked SplitLines(std::string_view bytes, std::vector<std::string_view>& lines) {
  // The mark is valid UTF-8, so without this test it would be refused later as part of the
  // version, shown only as three dots before 1.0.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
    return LineNote(1, "begins with a byte-order mark; the door takes UTF-8 without one");
  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
    // One line too many is enough to refuse the file, so the rest of a long one is not split.
    if (lines.size() > kLines) break;
  }
  if (lines.size() > kLines) return LineNote(kLines + 1, "is one more than the file's 19 lines");
  if (lines.size() < kLines) {
    return LineNote(static_cast<int>(lines.size()) + 1,
                    "is missing: the file has " + std::to_string(lines.size()) + " of its 19 lines");
  }
  return {};
}

// Only the single capital letter counts; "y" or "Y " gives nothing, and the caller refuses the
// line.
std::optional<bool> YesNo(std::string_view text) {
  if (text == "Y") return true;
  if (text == "N") return false;
  return std::nullopt;
}

// Line 3 for the communications type of line 2: into bbsdev and the port fields of info.
Checked ReadChannel(std::string_view parameters, BbsdevInfo& bbsdev, DoorInfo& info) {
  using Channel = BbsdevInfo::Channel;
  // These are the values for a remote caller; the cases below change them where the type says
  // otherwise. Stdio and the handle types keep port 1.
  info.localMode = false;
  info.comPort = 1;
  switch (bbsdev.channel) {
    case Channel::kLocal:
    case Channel::kStdio:
      if (!parameters.empty()) {
        return Refusal(3, parameters, bbsdev.channel == Channel::kLocal
                                          ? "must be empty for local"
                                          : "must be empty for stdio");
      }
      if (bbsdev.channel == Channel::kLocal) {
        info.localMode = true;
        info.comPort = 0;
      }
      return {};
    case Channel::kSocket:
    case Channel::kSerial:
    case Channel::kWinSerial: {
      // The upper limit makes the cast to 32 bits lossless, and 0 is accepted as a handle.
      std::optional<int64_t> handle = Decimal(parameters, 0, INT32_MAX);
      if (!handle) return Refusal(3, parameters, "is not a handle; the door takes a decimal number");
      bbsdev.handle = static_cast<int32_t>(*handle);
      return {};
    }
    case Channel::kUart:
      // The position in the table gives the port: "02F8,3" stands at index 1 and becomes COM2. The
      // text must match exactly, so "2F8,3" is refused.
      for (size_t port = 0; port < kUarts.size(); ++port) {
        if (parameters == kUarts[port]) {
          info.comPort = static_cast<uint8_t>(port + 1);
          info.useFossil = false;
          return {};
        }
      }
      return Refusal(3, parameters,
                     "is not a serial port of the PC; the door takes COM1 to COM4 as 03F8,4, "
                     "02F8,3, 03E8,4 or 02E8,3");
    case Channel::kFossil: {
      std::optional<int64_t> port = Decimal(parameters, 0, 3);
      if (!port) {
        return Refusal(3, parameters, "is not a FOSSIL port; the door takes 0 to 3 (COM1 to COM4)");
      }
      // The file counts FOSSIL ports from 0 and comPort from 1, so 3 becomes COM4.
      info.comPort = static_cast<uint8_t>(*port + 1);
      info.useFossil = true;
      return {};
    }
  }
  // Not reached from ParseBbsdev, whose channel comes from kChannels: each type there has a case
  // that returns.
  return {};
}

// Civil date to days since 1970-01-01 (the proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t year, int month, int day) {
  // Counts years from March, so that the leap day falls at the end of the year and January and
  // February belong to the year before.
  year -= month <= 2 ? 1 : 0;
  // Division truncates towards zero, so a negative year is first lowered by 399 to round down:
  // January of year 0 counts as year -1 and falls in era -1.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  // The fraction 153/5 yields the month starts from March: 0, 31 for April, 61 for May.
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // For 1970-01-01 the era is 4, the year of the era 369 and the day of the year 306. That makes
  // 584388 + 135080 = 719468, and the result is 0.
  return era * 146097 + dayOfEra - 719468;
}

bool LeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table.
int DaysIn(int year, int month) {
  constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && LeapYear(year) ? 29 : kDays[static_cast<size_t>(month - 1)];
}

}  // namespace

int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second,
                   int32_t utcOffsetMinutes) {
  // The offset is what local time is ahead of UTC, so it is taken away: 20:00 at +02:00 gives
  // 18:00 UTC. No field is range-checked here.
  return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second -
         static_cast<int64_t>(utcOffsetMinutes) * 60;
}

std::optional<int64_t> Rfc3339Seconds(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)
  auto number = [&](size_t at, size_t digits) -> std::optional<int> {
    // With this test and the one in the next helper, a text that is too short gives nothing
    // instead of being read past its end.
    if (at + digits > text.size()) return std::nullopt;
    int value = 0;
    for (size_t i = at; i < at + digits; ++i) {
      if (!IsDigit(text[i])) return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  // Folding the case lets a small "t" or "z" stand for the capital.
  auto at = [&](size_t i, char c) { return i < text.size() && Lower(text[i]) == Lower(c); };
  std::optional<int> year = number(0, 4), month = number(5, 2), day = number(8, 2),
                     hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (!at(4, '-') || !at(7, '-') || !at(10, 'T') || !at(13, ':') || !at(16, ':')) return std::nullopt;
  // The month is tested before DaysIn uses it as an index. A second of 60 is let through here in
  // any minute and lowered to 59 further down.
  if (*month < 1 || *month > 12 || *day < 1 || *day > DaysIn(*year, *month) || *hour > 23 ||
      *minute > 59 || *second > 60) {
    return std::nullopt;
  }
  size_t i = 19;
  // A fraction needs at least one digit and is then dropped, so 20:00:00.9 counts as 20:00:00.
  if (at(i, '.')) {
    size_t digits = 0;
    while (i + 1 + digits < text.size() && IsDigit(text[i + 1 + digits])) ++digits;
    if (digits == 0) return std::nullopt;
    i += 1 + digits;
  }
  int32_t offset = 0;
  if (at(i, 'Z')) {
    ++i;
  } else if (at(i, '+') || at(i, '-')) {
    std::optional<int> offsetHours = number(i + 1, 2), offsetMinutes = number(i + 4, 2);
    if (!offsetHours || !offsetMinutes || !at(i + 3, ':') || *offsetHours > 23 ||
        *offsetMinutes > 59) {
      return std::nullopt;
    }
    // The sign covers hours and minutes together: -05:30 is -330 minutes, and UtcSeconds then adds
    // 19800 seconds.
    offset = (*offsetHours * 60 + *offsetMinutes) * (text[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return std::nullopt;
  }
  // Anything after the zone, even a blank, refuses the whole text.
  if (i != text.size()) return std::nullopt;
  // A leap second counts as the last second of its minute.
  int whole = *second > 59 ? 59 : *second;
  return UtcSeconds(*year, *month, *day, *hour, *minute, whole, offset);
}

Checked ParseBbsdev(std::string_view bytes, DoorInfo& info) {
  std::vector<std::string_view> lines;
  if (Checked split = SplitLines(bytes, lines); !split) return split;
  for (int n = 1; n <= kLines; ++n) {
    if (Checked text = TextFault(n, lines[static_cast<size_t>(n - 1)]); !text) return text;
  }
  // Takes the format's line numbers, counted from 1; the index is in range because SplitLines has
  // made sure of 19 lines.
  auto line = [&](int n) { return lines[static_cast<size_t>(n - 1)]; };
  BbsdevInfo bbsdev;

  if (line(1) != "1.0") return Refusal(1, line(1), "is not a version the door reads; it takes 1.0");

  bool known = false;
  for (const auto& [word, channel] : kChannels) {
    if (line(2) == word) {
      bbsdev.channel = channel;
      known = true;
    }
  }
  if (!known) {
    return Refusal(2, line(2),
                   "is not a communications type; the door takes local, stdio, socket, serial, "
                   "winserial, uart or fossil");
  }
  if (Checked channel = ReadChannel(line(3), bbsdev, info); !channel) return channel;

  if (line(4).empty()) return LineNote(4, "is empty: the file names no caller");
  SplitAtFirstSpace(platform::Cp437TextFromUtf8(line(4)), info.userFirstName, info.userLastName);
  // The key keeps the file's UTF-8 bytes, while the name above is turned into CP437. It may be
  // empty.
  bbsdev.userKey = std::string(line(5));

  std::optional<int64_t> columns = Decimal(line(6), 1, 999), rows = Decimal(line(7), 1, 999);
  if (!columns) return Refusal(6, line(6), "is not a screen width; the door takes 1 to 999 columns");
  if (!rows) return Refusal(7, line(7), "is not a screen height; the door takes 1 to 999 rows");
  bbsdev.columns = static_cast<uint16_t>(*columns);
  bbsdev.rows = static_cast<uint16_t>(*rows);

  std::optional<bool> ansi = YesNo(line(8)), rip = YesNo(line(9));
  if (!ansi) return Refusal(8, line(8), "is not Y or N (ANSI)");
  if (!rip) return Refusal(9, line(9), "is not Y or N (RIP)");
  // Only the ANSI answer sets the level; the RIP answer has to be Y or N but changes nothing in
  // info.
  info.graphicsLevel = *ansi ? 3 : 1;
  bbsdev.drawsGlyphs = !line(10).empty();

  // An empty line skips the parse and means no limit; a text that is there but malformed is
  // refused, not taken as no limit.
  if (!line(11).empty()) {
    bbsdev.logoffTime = Rfc3339Seconds(line(11));
    if (!bbsdev.logoffTime) {
      return Refusal(11, line(11),
                     "is not a date and time; the door takes RFC 3339 "
                     "(2026-08-29T20:00:00Z), or nothing for no limit");
    }
  }
  // Minutes left are set from the logoff time against the clock once the file is read; no
  // limit is a day, as the other files' "no limit".
  info.timeLeft = 1440;

  std::optional<platform::Charset> charset = CharsetNamed(line(12));
  if (!charset) {
    return Refusal(12, line(12),
                   "is a character set the door cannot serve; it takes IBM437 (CP437) or UTF-8");
  }
  bbsdev.charset = *charset;
  // The tag is checked for shape but not stored.
  if (!IsLanguageTag(line(13)))
    return Refusal(13, line(13), "is not a language tag; the door takes BCP 47, en-US");

  info.bbsName = Cut(platform::Cp437TextFromUtf8(line(15)), kBbsNameLength);
  SplitAtFirstSpace(platform::Cp437TextFromUtf8(line(16)), info.sysopFirstName,
                    info.sysopLastName);

  // Either word gives 65535, the same level as that number written out.
  if (line(17) == "sysop" || line(17) == "cosysop") {
    info.accessLevel = UINT16_MAX;
  } else if (std::optional<int64_t> level = Decimal(line(17), 0, UINT16_MAX)) {
    info.accessLevel = static_cast<uint16_t>(*level);
  } else {
    return Refusal(17, line(17),
                   "is not an access level; the door takes 0 to 65535, sysop or cosysop");
  }
  std::optional<int64_t> node = Decimal(line(18), 0, 255);
  if (!node) return Refusal(18, line(18), "is not a node; the door takes 0 to 255");
  info.nodeNumber = static_cast<uint8_t>(*node);

  std::optional<bool> localScreen = YesNo(line(19));
  if (!localScreen) return Refusal(19, line(19), "is not Y or N (a local display)");
  bbsdev.localScreen = *localScreen;

  info.bbsdev = std::move(bbsdev);
  return {};
}

}  // namespace door
