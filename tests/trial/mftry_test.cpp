/*
 * Checks the values mftry works with before a door runs. ReadCommandLine gives back either options
 * to run with or an answer, which carries an exit code and the texts for the two output streams.
 * Door32Sys and DoorCommand turn a socket number and a node into what the door is given.
 */
#include "trial/mftry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mftry {
namespace {

struct Case {
  std::vector<std::string> args;
  std::string host;
  int port, node;
};

TEST(MftryCommandLine, TakesANodeAndWhereToListenInEitherOrder) {
  const Case cases[] = {
      {{}, "127.0.0.1", 2323, 1},
      {{"/N2"}, "127.0.0.1", 2323, 2},
      {{"/n7", "2424"}, "127.0.0.1", 2424, 7},
      {{"0.0.0.0:23", "/N255"}, "0.0.0.0", 23, 255},
      {{"[::1]:0"}, "::1", 0, 1},
      {{"localhost:2323"}, "localhost", 2323, 1},
  };
  for (const Case& c : cases) {
    CommandLine line = ReadCommandLine(c.args);
    ASSERT_FALSE(line.answer.has_value()) << c.args.size();
    EXPECT_EQ(line.options.host, c.host);
    EXPECT_EQ(line.options.port, c.port);
    EXPECT_EQ(line.options.node, c.node);
  }
}

TEST(MftryCommandLine, RefusesWhatItDoesNotTakeWithTheUsage) {
  // Nodes run from 1 to 255, and an IPv6 host needs brackets, since "::1:23" does not show where
  // its port starts.
  const std::vector<std::vector<std::string>> refused = {
      {"/N0"}, {"/N256"}, {"/N"}, {"/Nx"},     {"65536"},  {"::1:23"}, {":23"},
      {"-x"},  {"/L"},    {"2323", "2424"},    {"/N1", "/N2"},          {"host:"}};
  for (const std::vector<std::string>& args : refused) {
    CommandLine line = ReadCommandLine(args);
    ASSERT_TRUE(line.answer.has_value()) << args.back();
    EXPECT_EQ(line.answer->exitCode, 2) << args.back();
    EXPECT_EQ(line.answer->out, "");
    // In the pairs the second argument is the one named, as the first was acceptable by itself.
    EXPECT_EQ(line.answer->err.rfind("mftry: unknown option \"" + args.back() + "\"\n", 0), 0u)
        << line.answer->err;
    EXPECT_NE(line.answer->err.find(kUsage), std::string::npos);
  }
}

TEST(MftryCommandLine, AnswersTheUsageAndTheVersionWhereverAsked) {
  for (const char* ask : {"/?", "?", "-h", "--help"}) {
    CommandLine line = ReadCommandLine({"/N2", ask});
    ASSERT_TRUE(line.answer.has_value()) << ask;
    EXPECT_EQ(line.answer->exitCode, 0);
    EXPECT_EQ(line.answer->out, kUsage);
  }
  CommandLine version = ReadCommandLine({"--version"});
  ASSERT_TRUE(version.answer.has_value());
  EXPECT_EQ(version.answer->out, "mftry (Moonflip) " + std::string(platform::Version()) + "\n");
}

TEST(MftryDoor, TheDropFileAndTheCommandNameTheSameSocketAndNode) {
  EXPECT_EQ(Door32Sys(388, 3),
            "2\r\n388\r\n38400\r\nmftry " + std::string(platform::Version()) +
                "\r\n1\r\nTrial Caller\r\ntrial\r\n100\r\n60\r\n1\r\n3\r\n");
  EXPECT_EQ(DoorCommand(388, 3),
            (std::vector<std::string>{"moonflip.exe", "/N3", "/Cfd:388,telnet"}));
}

}  // namespace
}  // namespace mftry
