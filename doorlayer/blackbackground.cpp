// The door's own black background in a caller's output.
#include "doorlayer/blackbackground.h"

#include <charconv>
#include <vector>

#include "doorlayer/escapepass.h"

namespace door {

namespace {

constexpr std::string_view kBlack = "\x1b[40m";

// The erases and shifts that fill cells with the background.
bool FillsCells(char final) {
  return std::string_view("JKX@LMP").find(final) != std::string_view::npos;
}

// Whether the background is the door's after an SGR with these parameters, given whether it
// was before: 0 (or nothing) and 49 give the terminal's default, 40 to 47 and 48 (with its
// colour) one of the door's; 38 and 48 carry their colour's numbers, which are skipped.
bool OwnAfter(std::string_view parameters, bool own) {
  std::vector<int> numbers;
  for (;;) {
    size_t semi = parameters.find(';');
    std::string_view part = parameters.substr(0, semi);
    int n = 0;
    std::from_chars(part.data(), part.data() + part.size(), n);
    numbers.push_back(n);
    if (semi == std::string_view::npos) break;
    parameters.remove_prefix(semi + 1);
  }
  for (size_t i = 0; i < numbers.size(); ++i) {
    int n = numbers[i];
    if (n == 0 || n == 49) {
      own = false;
    } else if (n >= 40 && n <= 47) {
      own = true;
    } else if (n == 38 || n == 48) {
      if (n == 48) own = true;
      if (i + 1 < numbers.size()) i += numbers[i + 1] == 5 ? 2 : numbers[i + 1] == 2 ? 4 : 0;
    }
  }
  return own;
}

}  // namespace

void BlackBackground::Finish(std::string& out) {
  const std::string_view sequence = tokens_.Held();
  const char final = static_cast<char>(tokens_.Final());
  if (final == 'm') {
    ownBackground_ = OwnAfter(tokens_.Body(), ownBackground_);
    out += sequence;
    if (!ownBackground_) {
      out += kBlack;
      ownBackground_ = true;
    }
  } else {
    if (FillsCells(final) && !ownBackground_) {
      out += kBlack;
      ownBackground_ = true;
    }
    out += sequence;
  }
}

std::string BlackBackground::Pass(std::string_view text) {
  return PassEscapes(
      tokens_, text, kLongest, [](char) { return false; },
      [this](std::string& out) { Finish(out); });
}

}  // namespace door
