// The terminal on a pseudo-terminal: the test holds the master side, as the sysop's terminal
// emulator would.
#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "fakes/pseudo_terminal.h"
#include "platform/face/hangup.h"
#include "platform/pc.h"

namespace {

using platform::Terminal;

// Holds a slave descriptor of its own besides the one each test gives to a Terminal, so the mode
// can still be read after that terminal was put back, destroyed or lost with its process. SetUp
// saves the mode before any Terminal exists, and the tests compare against it.
class PseudoTerminal : public ::testing::Test, protected fakes::Pty {
 protected:
  void SetUp() override {
    observer = OpenSlave();
    ASSERT_GE(observer, 0);
    ASSERT_EQ(tcgetattr(observer, &cooked), 0);
  }
  void TearDown() override { close(observer); }
  std::unique_ptr<Terminal> Take() { return Terminal::Adopt(OpenSlave()); }
  termios Now() {
    termios t{};
    tcgetattr(observer, &t);
    return t;
  }
  int observer = -1;
  termios cooked{};
};

TEST_F(PseudoTerminal, RawModeOnTheAlternateScreenFromTheFirstUseAndBackAsFound) {
  auto terminal = Take();
  ASSERT_NE(terminal, nullptr);
  // Not a byte and no change of mode until the terminal is first used.
  EXPECT_EQ(Now().c_lflag, cooked.c_lflag);
  EXPECT_EQ(terminal->InputDescriptor(), -1);
  EXPECT_EQ(Sent(), "");
  EXPECT_FALSE(terminal->KeyReady());
  termios raw = Now();
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
  EXPECT_EQ(Sent(), "\x1b[?1049h");

  terminal->PutBackAsFound();
  EXPECT_EQ(Now().c_lflag, cooked.c_lflag);
  EXPECT_EQ(Now().c_iflag, cooked.c_iflag);
  EXPECT_EQ(Sent(), "\x1b[0m\x1b[?25h\x1b[?1049l");
  terminal->PutBackAsFound();  // a second time does nothing
  terminal.reset();
  EXPECT_EQ(Sent(), "");
}

TEST_F(PseudoTerminal, ATerminalNeverUsedIsLetGoUnseen) {
  auto terminal = Take();
  ASSERT_NE(terminal, nullptr);
  // None of these calls counts as a first use, not even Resume after Suspend.
  terminal->TallRows();
  terminal->Suspend();
  terminal->Resume();
  terminal->PutBackAsFound();
  terminal.reset();
  EXPECT_EQ(Now().c_lflag, cooked.c_lflag);
  EXPECT_EQ(Sent(), "");
}

TEST_F(PseudoTerminal, KeysArriveAsBiosCodesThroughTheMachinesWait) {
  auto terminal = Take();
  ASSERT_NE(terminal, nullptr);
  std::unique_ptr<platform::Pc> pc = platform::MakeHostPc(std::move(terminal));
  platform::Keyboard& keyboard = pc->keyboard;
  EXPECT_FALSE(keyboard.KeyReady());  // the first use takes the terminal over
  Type("a\x1b[A\x03\x7f");
  pc->WaitForInput(1000);
  std::vector<int> codes;
  while (keyboard.KeyReady()) codes.push_back(keyboard.TakeKey());
  EXPECT_EQ(codes, (std::vector<int>{'a', 0, 72, 3, 8}));
  EXPECT_EQ(keyboard.TakeKey(), 0);

  // A lone ESC is held until its time-out, which the wait does not outlast.
  Type("\x1b");
  EXPECT_FALSE(keyboard.KeyReady());
  auto before = std::chrono::steady_clock::now();
  while (!keyboard.KeyReady()) pc->WaitForInput(5000);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(4));
  EXPECT_EQ(keyboard.TakeKey(), 27);
}

// A line on a pipe, watched by the machine's wait.
class PipeLine : public platform::Line {
 public:
  explicit PipeLine(int fd) : fd_(fd) {}
  bool ByteReady() override { return false; }
  uint8_t TakeByte() override { return 0; }
  bool OutputRoom() override { return true; }
  void Flush() override {}
  bool Carrier() override { return true; }
  void SetSpeed(uint32_t) override {}
  WaitInterest Interest() const override { return {fd_, true, false}; }

 protected:
  void Put(uint8_t, platform::OutputPart) override {}

 private:
  // Not owned: the test closes both pipe ends itself.
  int fd_;
};

TEST_F(PseudoTerminal, WaitEndsOnALinesInputOrItsTimeout) {
  auto terminal = Take();
  ASSERT_NE(terminal, nullptr);
  std::unique_ptr<platform::Pc> pc = platform::MakeHostPc(std::move(terminal));
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  pc->SetLine(1, std::make_unique<PipeLine>(pipeFds[0]));
  auto before = std::chrono::steady_clock::now();
  pc->WaitForInput(30);  // nothing comes: returns after the timeout
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(30));
  ASSERT_EQ(write(pipeFds[1], "x", 1), 1);
  before = std::chrono::steady_clock::now();
  pc->WaitForInput(60000);  // returns at once, without a key
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
  EXPECT_FALSE(pc->keyboard.KeyReady());
  pc->SetLine(1, nullptr);
  close(pipeFds[0]);
  close(pipeFds[1]);
}

TEST_F(PseudoTerminal, SuspendHandsTheTerminalOverAndResumeRedrawsAll) {
  auto terminal = Take();
  ASSERT_NE(terminal, nullptr);
  platform::TextScreen screen;
  terminal->Render(screen);
  // Drops the takeover and the first frame, so that the next check sees only what Suspend sends.
  Sent();
  terminal->Suspend();
  EXPECT_EQ(Now().c_lflag, cooked.c_lflag);
  EXPECT_EQ(Sent(), "\x1b[0m\x1b[?25h\x1b[?1049l");
  terminal->Render(screen);  // the other program has the terminal: nothing is drawn
  EXPECT_EQ(Sent(), "");
  terminal->Resume();
  EXPECT_EQ(Now().c_lflag & ICANON, 0u);
  terminal->Render(screen);
  // The screen has not changed since the first Render, yet it is cleared again, because the other
  // program may have drawn over it.
  EXPECT_TRUE(Sent().starts_with("\x1b[?1049h\x1b[0m\x1b[2J"));
}

TEST_F(PseudoTerminal, AFatalSignalPutsTheTerminalBackAndStillEndsTheProgram) {
  struct Case {
    int sig;
    bool used;  // the terminal was taken over before the signal
    const char* sent;
  } cases[] = {
      {SIGTERM, true, "\x1b[?1049h\x1b[0m\x1b[?25h\x1b[?1049l"},
      {SIGSEGV, true, "\x1b[?1049h\x1b[0m\x1b[?25h\x1b[?1049l"},
      {SIGTERM, false, ""},
  };
  for (const Case& c : cases) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);  // the crash is on purpose: no core file
      auto terminal = Take();
      if (!terminal) _exit(2);
      if (c.used) terminal->KeyReady();
      raise(c.sig);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << c.sig;
    EXPECT_EQ(WTERMSIG(status), c.sig);
    EXPECT_EQ(Now().c_lflag, cooked.c_lflag) << c.sig;
    EXPECT_EQ(Sent(), c.sent) << c.sig;
  }
}

// The terminal emulator goes away (the sysop's ssh connection drops), while the door waits or
// while its terminal is lent to a shell: the wait ends at once and the host has hung up, whether
// or not a hang-up signal came; the gone terminal is no longer watched, so later waits block.
TEST(TerminalHangUp, IsTheHostsHangUpAlsoWhenItCameWhileTheTerminalWasLent) {
  using std::chrono::steady_clock;
  for (bool lent : {false, true}) {
    platform::ClearHangup();
    fakes::Pty pty;
    std::unique_ptr<platform::Pc> pc = platform::MakeHostPc(Terminal::Adopt(pty.OpenSlave()));
    ASSERT_NE(pc->display, nullptr);
    EXPECT_FALSE(pc->keyboard.KeyReady());  // taken over
    if (lent) pc->display->Suspend();
    pty.HangUp();
    if (lent) pc->display->Resume();
    EXPECT_FALSE(platform::HangupRequested()) << lent;  // not until the terminal is looked at

    auto before = steady_clock::now();
    pc->WaitForInput(60000);
    EXPECT_LT(steady_clock::now() - before, std::chrono::seconds(30)) << lent;
    EXPECT_TRUE(platform::HangupRequested()) << lent;
    EXPECT_FALSE(pc->keyboard.KeyReady()) << lent;
    pc->WaitForInput(0);  // where the signals are caught, a hang-up's wake-up ends one wait
    before = steady_clock::now();
    pc->WaitForInput(50);
    EXPECT_GE(steady_clock::now() - before, std::chrono::milliseconds(50)) << lent;
    pc.reset();
  }
  platform::ClearHangup();
}

TEST_F(PseudoTerminal, ResizeGivesAFullFrameAtTheNewSizeAndTallRowsFollowsIt) {
  auto terminal = Take();
  ASSERT_NE(terminal, nullptr);
  platform::TextScreen screen;
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 49;
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
  // One row short of 50 still gives 25; the 50 rows set at the end give 50.
  EXPECT_EQ(terminal->TallRows(), 25);
  terminal->Render(screen);
  Sent();

  size.ws_col = 100;
  size.ws_row = 20;
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
  raise(SIGWINCH);  // the test process is not on that terminal, so the kernel sends it nobody
  terminal->Render(screen);
  std::string frame = Sent();
  // No switch to the alternate screen this time, as the terminal is already on it; only the reset
  // and the clear come first.
  EXPECT_TRUE(frame.starts_with("\x1b[0m\x1b[2J")) << frame.substr(0, 20);
  EXPECT_NE(frame.find("\x1b[20;1H"), std::string::npos);
  // The frame addresses row 20 but not row 21, so it is cut to the window's height.
  EXPECT_EQ(frame.find("\x1b[21;1H"), std::string::npos);

  size.ws_row = 50;
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
  // No SIGWINCH is raised for this change, so TallRows has to find the new size without one.
  EXPECT_EQ(terminal->TallRows(), 50);
}

TEST_F(PseudoTerminal, NoTerminalNoDevice) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  EXPECT_EQ(Terminal::Adopt(pipeFds[0]), nullptr);
  close(pipeFds[1]);
}

}  // namespace
