#include "platform/dosconsole.h"

#include <gtest/gtest.h>

#include "fakes/fake_pc.h"
#include "platform/pc.h"
#include "platform/terminal.h"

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

TEST(DosConsole, OnlyTheHostWithoutATerminalHasNoKeyboard) {
  EXPECT_FALSE(platform::MakeHostPc(nullptr)->keyboard.Present());
  fakes::FakeClock clock;
  fakes::FakeKeyboard keyboard(clock);
  EXPECT_TRUE(keyboard.Present());
}

}  // namespace
