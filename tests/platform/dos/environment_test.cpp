#include "platform/dos/environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "fakes/fake_pc.h"
#include "fakes/scratch_dir.h"

namespace {

#ifndef _WIN32
// POSIX: shell scripts, signals and the standard descriptors; the Windows cases are in
// windows_test.cpp.

using testing::ElementsAre;

class Execute : public testing::Test, public fakes::ScratchDir {
 protected:
  std::string Script(const std::string& name, const std::string& body) {
    Put(name, "#!/bin/sh\n" + body);
    ::chmod(name.c_str(), 0755);
    return Path() + "/" + name;
  }
};

TEST(GetEnv, SetAndUnsetVariables) {
  ::setenv("MF_TEST_VAR", "C:\\COMMAND.COM", 1);
  EXPECT_EQ(platform::GetEnv("MF_TEST_VAR"), "C:\\COMMAND.COM");
  ::unsetenv("MF_TEST_VAR");
  EXPECT_EQ(platform::GetEnv("MF_TEST_VAR"), std::nullopt);
}

// The program gets no arguments and the door's environment, and never the door's standard
// input, which may be the caller's connection.
TEST_F(Execute, RunsTheProgramWithTheEnvironmentButNotTheCallersInput) {
  ::setenv("MF_MARK", "from the door", 1);
  std::string shell = Script("shell.sh",
                             "echo \"$# $MF_MARK\" > out.txt\n"
                             "read line; echo \"read:$line\" >> out.txt\n");
  int callerLine[2];
  ASSERT_EQ(::pipe(callerLine), 0);
  ASSERT_EQ(::write(callerLine[1], "ATH0\n", 5), 5);
  int savedStdin = ::dup(0);
  ::dup2(callerLine[0], 0);

  fakes::FakePc f;
  bool started = platform::Execute(f.pc, shell);

  ::dup2(savedStdin, 0);
  ::close(savedStdin);
  ::close(callerLine[0]);
  ::close(callerLine[1]);
  ::unsetenv("MF_MARK");
  EXPECT_TRUE(started);
  EXPECT_EQ(Slurp("out.txt"), "0 from the door\nread:\n");
}

TEST_F(Execute, TheTerminalIsHandedOverAndTakenBackEvenWhenNothingStarts) {
  fakes::FakePc machine(fakes::Sysop::kRecordingDisplay);
  platform::Pc& pc = machine.pc;

  // Ctrl-C at the terminal reaches the door too while the program runs; it must not end it.
  std::string shell = Script("interrupt.sh", "kill -INT $PPID\nkill -QUIT $PPID\n");
  EXPECT_TRUE(platform::Execute(pc, shell));
  struct sigaction after;
  ::sigaction(SIGINT, nullptr, &after);
  EXPECT_NE(after.sa_handler, SIG_IGN);  // the door's own handling is back

  Put("PLAIN.TXT", "not a program");
  std::filesystem::create_directory("DIR");
  EXPECT_FALSE(platform::Execute(pc, Path() + "/none.exe"));
  EXPECT_FALSE(platform::Execute(pc, Path() + "/PLAIN.TXT"));
  EXPECT_FALSE(platform::Execute(pc, Path() + "/DIR"));
  EXPECT_FALSE(platform::Execute(pc, ""));
  std::vector<std::string> once = {"render", "suspend", "resume"};
  std::vector<std::string> expected;
  for (int i = 0; i < 5; ++i) expected.insert(expected.end(), once.begin(), once.end());
  EXPECT_EQ(machine.display.log, expected);
}

#endif

}  // namespace
