#include "platform/usage.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(AnswerHelpOrVersion, TheFirstOfTheTwoOptionsAnywhereDecides) {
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
    std::ostringstream out;
    EXPECT_EQ(platform::AnswerHelpOrVersion(c.args, "prog", "usage: prog\n", out), c.answered);
    EXPECT_EQ(out.str(), c.out);
  }
}

}  // namespace
