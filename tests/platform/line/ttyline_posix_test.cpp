// A line on a pseudo-terminal: the test holds the master side, as the caller's terminal
// emulator would, and watches the slave's settings through a second descriptor.
#include "platform/line/ttyline.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "fakes/pseudo_terminal.h"

namespace {

using platform::TtyLine;

class PtyLine : public ::testing::Test, protected fakes::Pty {
 protected:
  void SetUp() override {
    slave = OpenSlave();
    ASSERT_GE(slave, 0);
    ASSERT_EQ(tcgetattr(slave, &found), 0);
    flags = fcntl(slave, F_GETFL);
  }
  void TearDown() override {
    if (slave >= 0) close(slave);
  }
  termios Now() {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
  // The slave is as it was found: mode and flags.
  void ExpectAsFound() {
    termios now = Now();
    EXPECT_EQ(now.c_lflag, found.c_lflag);
    EXPECT_EQ(now.c_iflag, found.c_iflag);
    EXPECT_EQ(now.c_oflag, found.c_oflag);
    EXPECT_EQ(now.c_cflag, found.c_cflag);
    EXPECT_EQ(fcntl(slave, F_GETFL), flags);
  }
  int slave = -1, flags = 0;
  termios found{};
};

TEST_F(PtyLine, RawWhileTheLineLastsThenBackAsFound) {
  {
    TtyLine line(slave, slave, false);
    termios raw = Now();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);  // CR LF leave as the door sends them
    EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_NE(fcntl(slave, F_GETFL) & O_NONBLOCK, 0);

    // Bytes pass unchanged both ways: a CR stays a CR, CTRL-C is a byte.
    ASSERT_EQ(write(master, "\r\x03", 2), 2);
    usleep(20000);
    ASSERT_TRUE(line.ByteReady());
    EXPECT_EQ(line.TakeByte(), '\r');
    EXPECT_EQ(line.TakeByte(), 0x03);
    for (char c : std::string("a\r\n")) line.PutOutput(static_cast<uint8_t>(c));
    line.Flush();
    char buffer[16];
    EXPECT_EQ(read(master, buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "a\r\n");
  }
  ExpectAsFound();
}

TEST_F(PtyLine, ThePortSpeedBecomesTheLineSpeed) {
  TtyLine line(slave, slave, false);
  struct Case {
    uint32_t bitsPerSecond;
    speed_t speed;
  } cases[] = {{19200, B19200}, {2400, B2400}, {115200 / 7, B9600}, {115200, B115200}, {10, B50}};
  for (const Case& c : cases) {
    line.SetSpeed(c.bitsPerSecond);
    termios now = Now();
    EXPECT_EQ(cfgetospeed(&now), c.speed) << c.bitsPerSecond;
    EXPECT_EQ(cfgetispeed(&now), c.speed) << c.bitsPerSecond;
    EXPECT_EQ(now.c_lflag & ICANON, 0u);  // still raw
  }
}

// A pseudo-terminal has no modem lines: the carrier stays until the caller's side hangs up.
TEST_F(PtyLine, CarrierUntilTheTerminalHangsUp) {
  TtyLine line(slave, slave, false);
  EXPECT_TRUE(line.Carrier());
  EXPECT_FALSE(line.ByteReady());
  EXPECT_TRUE(line.Carrier());
  HangUp();
  line.InputMayWait(true);  // the machine's wait finds the hang-up
  EXPECT_FALSE(line.ByteReady());
  EXPECT_FALSE(line.Carrier());
}

TEST_F(PtyLine, AFatalSignalPutsTheLineBackFirst) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TtyLine line(slave, slave, false);
    raise(SIGTERM);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  ExpectAsFound();
}

}  // namespace
