// The layout checks of the text drop files: for each type, a table of the lines that must hold
// a certain kind of value.
#include "doorlayer/droplayout.h"

#include <span>

#include "doorlayer/doorinfo.h"
#include "platform/dos/textfile.h"

namespace door {

namespace {

enum class Kind {
  kNumber,    // a whole number, spaces around it allowed ("45", " 100 ", "-1", "$1F")
  kComPort,   // "COM" and the port's digits, a colon after them allowed ("COM1:", "com2")
  kPortLine,  // DORINFO's port: "COM2", or one digit alone ("0" for a local caller)
};

struct LineRule {
  int line;
  Kind kind;
};

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool AllOf(std::string_view text, bool (*test)(char)) {
  if (text.empty()) return false;
  for (char c : text)
    if (!test(c)) return false;
  return true;
}

bool HoldsNumber(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  if (!text.empty() && text.front() == '$') return AllOf(text.substr(1), IsHexDigit);
  return AllOf(text, IsDigit);
}

bool HoldsComPort(std::string_view text) {
  if (text.size() < 4 || (text[0] | 0x20) != 'c' || (text[1] | 0x20) != 'o' ||
      (text[2] | 0x20) != 'm')
    return false;
  text.remove_prefix(3);
  if (text.back() == ':') text.remove_suffix(1);
  return AllOf(text, IsDigit);
}

bool Keeps(Kind kind, std::string_view line) {
  std::string_view text = Trimmed(line);
  switch (kind) {
    case Kind::kNumber:
      return HoldsNumber(text);
    case Kind::kComPort:
      return HoldsComPort(text);
    case Kind::kPortLine:
      return HoldsComPort(text) || (text.size() == 1 && IsDigit(text[0]));
  }
  return false;
}

const char* Expected(Kind kind) {
  switch (kind) {
    case Kind::kNumber:
      return "a number";
    case Kind::kComPort:
      return "a COM port (COM1:)";
    case Kind::kPortLine:
      return "a COM port (COM1)";
  }
  return "";
}

// Each type's lines, in order: the port or the numbers that the format has near its start, and
// the caller's level and minutes.
constexpr LineRule kDorinfoRules[] = {
    {4, Kind::kPortLine}, {10, Kind::kNumber}, {11, Kind::kNumber}, {12, Kind::kNumber}};
constexpr LineRule kChainTxtRules[] = {{1, Kind::kNumber}, {11, Kind::kNumber}};
constexpr LineRule kInfoBbsRules[] = {
    {2, Kind::kNumber}, {3, Kind::kNumber}, {4, Kind::kNumber}, {7, Kind::kNumber}};
constexpr LineRule kCallinfoRules[] = {{4, Kind::kNumber}, {5, Kind::kNumber}};
constexpr LineRule kDoorSysRules[] = {{1, Kind::kComPort}, {15, Kind::kNumber},
                                      {19, Kind::kNumber}};
constexpr LineRule kSfDoorsRules[] = {{1, Kind::kNumber}, {5, Kind::kNumber}, {6, Kind::kNumber},
                                      {7, Kind::kNumber}, {11, Kind::kNumber}};
constexpr LineRule kJumperRules[] = {{8, Kind::kNumber}, {9, Kind::kNumber}, {10, Kind::kNumber}};
constexpr LineRule kDoor32Rules[] = {{1, Kind::kNumber}, {8, Kind::kNumber}, {9, Kind::kNumber}};

std::span<const LineRule> RulesOf(uint8_t bbsType) {
  switch (bbsType) {
    case kDorinfo:
    case kRbbs:
      return kDorinfoRules;
    case kWwiv:
      return kChainTxtRules;
    case kPhoenix:
      return kInfoBbsRules;
    case kWildcat:
      return kCallinfoRules;
    case kDoorSys:
      return kDoorSysRules;
    case kSpitfire:
      return kSfDoorsRules;
    case kTwoAm:
      return kJumperRules;
    case kDoor32:
      return kDoor32Rules;
    default:
      return {};
  }
}

}  // namespace

platform::Result<void, LayoutBreak> CheckDropLayout(uint8_t bbsType, std::string_view bytes) {
  std::span<const LineRule> rules = RulesOf(bbsType);
  if (rules.empty()) return {};
  platform::TextReader reader{std::string(bytes)};
  int number = 0;
  for (const LineRule& rule : rules) {
    std::string line;
    while (number < rule.line && !reader.AtEnd()) {
      line = reader.ReadLine();
      ++number;
    }
    if (number < rule.line) break;  // the file ends before it: a short file reads as empty lines
    if (!Trimmed(line).empty() && !Keeps(rule.kind, line))
      return platform::Fail(LayoutBreak{rule.line, line, Expected(rule.kind)});
  }
  return {};
}

}  // namespace door
