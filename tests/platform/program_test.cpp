/*
 * Checks how a program comes to its end. Halt and RunError both throw a HaltRequest, and
 * RunProgram catches it, or another exception, and turns it into an exit code. On the way out it
 * runs the exit steps, flushes the line, renders the screen and restores the terminal, then writes
 * kept reports and the run-time error line to standard error. The fakes log these calls into one
 * list, so the tests can compare their order as well as the result.
 */
#include "platform/program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/fake_pc.h"
#include "flush_logging_line.h"

namespace {

using platform::HaltRequest;
using testing::ElementsAre;

// A step's Halt ends that step alone, and the chain goes on to the next. A step installed while
// the chain runs comes after those already waiting: "late" follows "door" although it was
// installed last.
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
  // The first Run used up its steps, so a second one adds nothing to the four entries.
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
    // RunError reports the line it is called from, so this assignment must stay directly above the
    // call.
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
  // A line on standard error belongs to an ending that names a place: Halt(104) has a code but an
  // empty place and prints nothing.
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
         // Thrown directly with a made-up place, so that the expected text does not shift when
         // lines are added here.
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
    // A new machine for each case, so the log starts empty and the chain holds just the step
    // installed below.
    fakes::FakePc machine(fakes::Sysop::kRecordingDisplay);
    platform::Pc& pc = machine.pc;
    std::vector<std::string>& log = machine.display.log;
    pc.SetLine(1, std::make_unique<testing_support::FlushLoggingLine>(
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
    // The exit step comes before the flush and the render, so what it still writes can reach the
    // caller and the screen.
    EXPECT_THAT(log, ElementsAre("body", "door exit", "flush line", "render", "restore")) << c.name;
  }
}

TEST(RunProgram, FailingEndStepsStillLeaveTheTerminalRestored) {
  fakes::FakePc machine(fakes::Sysop::kRecordingDisplay);
  platform::Pc& pc = machine.pc;
  std::vector<std::string>& log = machine.display.log;
  // The caller's line is gone by the time the last output is flushed.
  pc.SetLine(1, std::make_unique<testing_support::FlushLoggingLine>([] { platform::Halt(0); }));
  pc.exitSteps.Install([&] { log.push_back("first installed"); });
  // Installed last, so it runs first: its exception must not keep the earlier step from running.
  pc.exitSteps.Install([] { throw std::runtime_error("step broke"); });

  testing::internal::CaptureStderr();
  int code = platform::RunProgram(pc, [] { platform::Halt(0); });
  std::string err = testing::internal::GetCapturedStderr();

  // The broken step turns the body's Halt(0) into 255, and the later Halt(0) from the flush does
  // not change it back.
  EXPECT_EQ(code, 255);
  EXPECT_EQ(err, "Runtime error 255 at step broke\n");
  // The halt in the flush skips the render, but not the restore.
  EXPECT_THAT(log, ElementsAre("first installed", "restore"));
}

// A run-time error in an exit step (a commit that could not be written) ends the program as a
// run-time error, unless the body's own run-time error came first; a step's plain Halt changes
// nothing. The steps after it see the ending as it then stands.
TEST(RunProgram, AStepsRunTimeErrorBecomesTheEnding) {
  const HaltRequest diskFull{101, "results.cpp:9", "MOONFLIP.USR: No space left on device"};
  struct Case {
    const char* name;
    std::function<void()> body;
    std::function<void()> step;
    int code;
    std::string errorLine;
  } cases[] = {
      {"halt, step fails", [] { platform::Halt(0); }, [&] { throw diskFull; }, 101,
       "Runtime error 101 at results.cpp:9\nMOONFLIP.USR: No space left on device\n"},
      {"run-time error, step fails too",
       [] {
         throw HaltRequest{2, "menu.cpp:5"};
       },
       [&] { throw diskFull; }, 2, "Runtime error 2 at menu.cpp:5\n"},
      {"halt, step halts", [] { platform::Halt(0); }, [] { platform::Halt(7); }, 0, ""},
  };
  for (const Case& c : cases) {
    fakes::FakePc machine;
    // No case expects -1, so a recording step that never ran would fail the check below.
    HaltRequest seen{-1, ""};
    // Installed before the case's own step and so run after it: Ending() already shows what that
    // step made of the ending.
    machine.pc.exitSteps.Install([&] { seen = machine.pc.exitSteps.Ending(); });
    machine.pc.exitSteps.Install(c.step);

    testing::internal::CaptureStderr();
    int code = platform::RunProgram(machine.pc, c.body);
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(seen.exitCode, c.code) << c.name;
    EXPECT_EQ(err, c.errorLine) << c.name;
  }
}

// A display whose restore shows on standard error, to see what is written there before it.
class StderrRestore : public fakes::RecordingDisplay {
 public:
  void PutBackAsFound() override { std::fputs("(restored)\n", stderr); }
};

TEST(RunProgram, KeptReportsGoToStandardErrorOnceTheTerminalIsBack) {
  fakes::FakeClock clock;
  fakes::FakeKeyboard keyboard{clock};
  fakes::FakeSpeaker speaker;
  StderrRestore display;
  // Put together from its parts, so that the display can be a StderrRestore.
  fakes::FakeMachine pc(clock, keyboard, speaker, &display);
  // The second run keeps no reports of its own, so one printed there would be left over from the
  // first.
  for (int run = 0; run < 2; ++run) {
    testing::internal::CaptureStderr();
    int code = platform::RunProgram(pc, [&] {
      if (run == 0) platform::ReportOnExit("ERROR: Invalid parameter");
      if (run == 0) platform::ReportOnExit("second");
      platform::RunError(100);
    });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 100);
    if (run == 0) {
      // Compared by its start, since the rest of the error line holds the source line of the
      // RunError call.
      EXPECT_THAT(err,
                  testing::StartsWith("(restored)\nERROR: Invalid parameter\nsecond\nRuntime "));
    } else {
      EXPECT_THAT(err, testing::StartsWith("(restored)\nRuntime ")) << "written once only";
    }
  }
}

}  // namespace
