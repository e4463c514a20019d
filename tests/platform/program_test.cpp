#include "platform/program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "fakes/fake_pc.h"
#include "flush_logging_line.h"

namespace {

using platform::HaltRequest;
using testing::ElementsAre;

TEST(ExitChain, RunsEachStepOnceTheLatestFirst) {
  platform::ExitChain chain;
  std::vector<std::string> log;
  chain.Install([&] { log.push_back("door"); });
  chain.Install([&] {
    log.push_back("game halts");
    platform::Halt(3);
  });
  chain.Install([&] {
    log.push_back("last installs another");
    chain.Install([&] { log.push_back("late"); });
  });
  EXPECT_FALSE(chain.Empty());
  chain.Run();
  EXPECT_THAT(log, ElementsAre("last installs another", "game halts", "door", "late"));
  EXPECT_TRUE(chain.Empty());
  chain.Run();
  EXPECT_EQ(log.size(), 4u);
}

TEST(Program, HaltAndRunErrorCarryTheirCodeAndPlace) {
  try {
    platform::Halt(7);
    FAIL() << "Halt returned";
  } catch (const HaltRequest& h) {
    EXPECT_EQ(h.exitCode, 7);
    EXPECT_EQ(h.place, "");
  }
  int line = 0;
  try {
    line = __LINE__ + 1;
    platform::RunError(106);
  } catch (const HaltRequest& h) {
    EXPECT_EQ(h.exitCode, 106);
    EXPECT_EQ(h.place, "program_test.cpp:" + std::to_string(line));
  }
}

// Each way out of a program: its exit code, the order of what happens at the end, and the
// run-time error line on standard error.
TEST(RunProgram, EveryWayOutRunsTheExitStepsAndRestoresTheTerminal) {
  struct Case {
    const char* name;
    std::function<void()> body;
    int code;
    std::string errorLine;
  } cases[] = {
      {"body returns", [] {}, 0, ""},
      {"halt", [] { platform::Halt(0); }, 0, ""},
      {"halt with a code", [] { platform::Halt(104); }, 104, ""},
      {"run-time error",
       [] {
         throw HaltRequest{100, "drop.cpp:12"};
       },
       100, "Runtime error 100 at drop.cpp:12\n"},
      {"run-time error of a file",
       [] {
         throw HaltRequest{5, "standings.cpp:33", "MOONFLIP.DAT: Permission denied"};
       },
       5, "Runtime error 5 at standings.cpp:33\nMOONFLIP.DAT: Permission denied\n"},
      {"unexpected exception", [] { throw std::runtime_error("bad thing"); }, 255,
       "Runtime error 255 at bad thing\n"},
  };
  for (const Case& c : cases) {
    fakes::FakePc machine(fakes::Sysop::kRecordingDisplay);
    platform::Pc& pc = machine.pc;
    std::vector<std::string>& log = machine.display.log;
    pc.Connect(1, std::make_unique<testing_support::FlushLoggingLine>(
                      [&] { log.push_back("flush line"); }));
    pc.exitSteps.Install([&] { log.push_back("door exit"); });

    testing::internal::CaptureStderr();
    int code = platform::RunProgram(pc, [&] {
      log.push_back("body");
      c.body();
    });
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(err, c.errorLine) << c.name;
    EXPECT_THAT(log, ElementsAre("body", "door exit", "flush line", "render", "restore")) << c.name;
  }
}

TEST(RunProgram, FailingEndStepsStillLeaveTheTerminalRestored) {
  fakes::FakePc machine(fakes::Sysop::kRecordingDisplay);
  platform::Pc& pc = machine.pc;
  std::vector<std::string>& log = machine.display.log;
  // The caller's line is gone by the time the last output is flushed.
  pc.Connect(1, std::make_unique<testing_support::FlushLoggingLine>([] { platform::Halt(0); }));
  pc.exitSteps.Install([&] { log.push_back("first installed"); });
  pc.exitSteps.Install([] { throw std::runtime_error("step broke"); });

  testing::internal::CaptureStderr();
  int code = platform::RunProgram(pc, [] { platform::Halt(0); });
  std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(code, 255);
  EXPECT_EQ(err, "Runtime error 255 at step broke\n");
  EXPECT_THAT(log, ElementsAre("first installed", "restore"));
}

}  // namespace
