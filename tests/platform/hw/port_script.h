// Port scripts: one access or action a line, in the style of `out 3FB 83` and `in 3FD 60`, with
// `#` starting a comment. Playing a script on a bus performs each `out` and each `in`, and
// hands every other line to the test's step function. It gives back the lines as they really
// went (each read with the value really read, as the bus's trace records it; each other line
// as the step answers it), so a test compares them with the script and sees every difference.
#pragma once
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hw/iobus.h"

namespace testing_support {

// The script's lines without comments and blank lines.
inline std::vector<std::string> ScriptLines(std::string_view script) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(script)};
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    size_t end = line.find_last_not_of(" \t");
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    lines.push_back(line.substr(start, end - start + 1));
  }
  return lines;
}

// Carries out a line that is not a port access and answers what it found: the line itself for
// an action, the line with the value really seen for a check. Gets the first word, a stream of
// the rest and the whole line.
using ScriptStep = std::function<std::string(const std::string& verb, std::istringstream& args,
                                             const std::string& line)>;

// Plays the lines; `out` and `in` go to the bus, everything else to step.
inline std::vector<std::string> PlayScript(platform::IoBus& bus,
                                           const std::vector<std::string>& lines,
                                           const ScriptStep& step) {
  std::vector<std::string> played;
  std::vector<std::string> trace;
  bus.trace = &trace;
  for (const std::string& line : lines) {
    std::istringstream words(line);
    std::string verb;
    unsigned port = 0, value = 0;
    words >> verb;
    if (verb == "out" || verb == "in") {
      words >> std::hex >> port >> value;
      if (verb == "out") {
        bus.Out8(static_cast<uint16_t>(port), static_cast<uint8_t>(value));
      } else {
        bus.In8(static_cast<uint16_t>(port));
      }
      played.push_back(trace.empty() ? "(no trace)" : trace.back());
    } else {
      played.push_back(step(verb, words, line));
    }
  }
  bus.trace = nullptr;
  return played;
}

}  // namespace testing_support
