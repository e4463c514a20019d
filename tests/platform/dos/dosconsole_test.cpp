#include "platform/dos/dosconsole.h"

#include <gtest/gtest.h>

#include "fakes/fake_pc.h"
#include "platform/face/hangup.h"
#include "platform/pc.h"
#include "platform/terminal/terminal.h"

namespace {

// The keyboard of a machine with no terminal to type on.
class AbsentKeyboard : public fakes::FakeKeyboard {
 public:
  using FakeKeyboard::FakeKeyboard;
  bool Present() const override { return false; }
};

// With no terminal to type on, a wait for a key ends the program at once with its code and a
// line on standard error, instead of waiting for ever in silence.
TEST(DosConsole, AKeyWaitWithNoKeyboardEndsTheProgram) {
  fakes::FakeClock clock;
  AbsentKeyboard keyboard(clock);
  fakes::FakeSpeaker speaker;
  fakes::FakeMachine pc(clock, keyboard, speaker, nullptr);
  bool waited = false;
  testing::internal::CaptureStderr();
  int code = platform::RunProgram(pc, [&] {
    platform::ReadConsoleLine(pc, 30);
    waited = true;
  });
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(waited);
  EXPECT_EQ(code, platform::kNoKeyboardExit);
  EXPECT_NE(code, 0);
  EXPECT_EQ(err, "No terminal to type on, and no caller: no key can come. Ending.\n");
}

// A hang-up signal while a key is awaited (a local logon whose terminal went away) ends the
// program with code 0 and its exit steps, instead of waiting for a key that cannot come.
TEST(DosConsole, AHangUpEndsAKeyWait) {
  fakes::FakePc f;
  f.keyboard.Type("y", 5000);
  bool stepRan = false;
  f.pc.exitSteps.Install([&] { stepRan = true; });
  platform::RequestHangup();
  int code = platform::RunProgram(f.pc, [&] { platform::WaitKey(f.pc); });
  platform::ClearHangup();
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(stepRan);
  EXPECT_EQ(f.clock.nowMs, 0);  // ended before the key's time
}

TEST(DosConsole, OnlyTheHostWithoutATerminalHasNoKeyboard) {
  EXPECT_FALSE(platform::MakeHostPc(nullptr)->keyboard.Present());
  fakes::FakeClock clock;
  fakes::FakeKeyboard keyboard(clock);
  EXPECT_TRUE(keyboard.Present());
}

}  // namespace
