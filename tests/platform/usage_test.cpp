/*
 * Checks that HelpOrVersion answers only to the exact spellings --help and --version, and
 * otherwise returns no value.
 */
#include "platform/usage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(HelpOrVersion, TheFirstOfTheTwoOptionsAnywhereDecides) {
  struct Case {
    std::vector<std::string> args;
    bool answered;
    std::string out;
  } cases[] = {
      {{}, false, ""},
      {{"/L", "/N2"}, false, ""},
      {{"--help"}, true, "usage: prog\n"},
      {{"--version"}, true, "prog (Moonflip) 3.0\n"},
      {{"/N2", "--version", "--help"}, true, "prog (Moonflip) 3.0\n"},
      {{"--HELP", "-help", "/--help", "-version"}, false, ""},
  };
  for (const Case& c : cases) {
    std::optional<std::string> answer = platform::HelpOrVersion(c.args, "prog", "usage: prog\n");
    EXPECT_EQ(answer.has_value(), c.answered);
    // An absent answer also reads as empty text here, so the check of has_value above is what
    // tells the two apart.
    EXPECT_EQ(answer.value_or(""), c.out);
  }
}

}  // namespace
