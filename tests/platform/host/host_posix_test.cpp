// The host machine putting callers' lines on its COM ports: bindings, their errors, and the
// caller who sits on the sysop's own terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "fakes/flat_results.h"
#include "fakes/host_line.h"
#include "fakes/pseudo_terminal.h"
#include "platform/face/handles.h"
#include "platform/face/hangup.h"
#include "platform/line/binding.h"
#include "platform/pc.h"
#include "platform/posix/heldfd.h"
#include "platform/terminal/terminal.h"

namespace {

using fakes::Listener;
using fakes::Pty;
using fakes::Received;

TEST(SameTerminal, DescriptorsOnOneDeviceAndTheControllingTerminal) {
  Pty a, b;
  int a1 = a.OpenSlave(), a2 = a.OpenSlave(), b1 = b.OpenSlave();
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  EXPECT_TRUE(platform::SameTerminal(a1, a2));
  EXPECT_FALSE(platform::SameTerminal(a1, b1));
  EXPECT_FALSE(platform::SameTerminal(p[0], p[0]));
  EXPECT_FALSE(platform::SameTerminal(a1, p[1]));

  // In a session of its own with a's slave as its controlling terminal, /dev/tty is a's slave.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setsid();
    if (ioctl(a1, TIOCSCTTY, 0) != 0) _exit(2);
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
    if (tty < 0) _exit(3);
    _exit(platform::SameTerminal(tty, a2) && !platform::SameTerminal(tty, b1) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int fd : {a1, a2, b1, p[0], p[1]}) close(fd);
}

TEST(ConnectLine, ErrorsNameTheBindingAndTheReason) {
  Listener closed;
  std::string refused = "tcp:127.0.0.1:" + std::to_string(closed.port);
  close(closed.fd);
  closed.fd = -1;
  const std::string forms =
      " is not a binding (stdio, fd:N, tcp:HOST:PORT, listen:HOST:PORT, "
      "tty:PATH, rlogin, rlogin:HOST:PORT, none)";
  struct Case {
    std::string binding, error;
  } cases[] = {
      {"tcp:nowhere", "/C: \"tcp:nowhere\"" + forms},
      {"fd:999", "/C: \"fd:999\": Bad file descriptor"},
      {"tty:/nonexistent/ttyS9", "/C: \"tty:/nonexistent/ttyS9\": No such file or directory"},
      {"tty:/dev/null", "/C: \"tty:/dev/null\": not a terminal device"},
      {refused, "/C: \"" + refused + "\": Connection refused"},
      {"none", ""},
  };
  std::unique_ptr<platform::Pc> pc = platform::MakeHostPc(nullptr);
  for (const Case& c : cases) {
    EXPECT_EQ(fakes::FailureOf(pc->ConnectLine(1, c.binding, std::nullopt)), c.error) << c.binding;
    EXPECT_EQ(pc->LineOn(1), nullptr) << c.binding;
  }
}

TEST(ConnectLine, TheVariableUnlessABindingIsGiven) {
  std::unique_ptr<platform::Pc> pc = platform::MakeHostPc(nullptr);
  setenv("DOOR_COM2", "serial", 1);
  EXPECT_EQ(fakes::FailureOf(pc->ConnectLine(2, "", std::nullopt)),
            "DOOR_COM2: \"serial\" is not a binding (stdio, fd:N, tcp:HOST:PORT, "
            "listen:HOST:PORT, tty:PATH, rlogin, rlogin:HOST:PORT, none)");
  EXPECT_EQ(fakes::FailureOf(pc->ConnectLine(2, "none", std::nullopt)), "");
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  setenv("DOOR_COM2", ("fd:" + std::to_string(p[0])).c_str(), 1);
  EXPECT_EQ(fakes::FailureOf(pc->ConnectLine(2, "", std::nullopt)), "");
  ASSERT_NE(pc->LineOn(2), nullptr);
  EXPECT_EQ(pc->LineOn(2)->Interest().fd, p[0]);
  unsetenv("DOOR_COM2");
  pc->SetLine(2, nullptr);
  close(p[0]);
  close(p[1]);
  EXPECT_EQ(fakes::FailureOf(pc->ConnectLine(5, "serial", std::nullopt)), "");  // no such port: nothing to put on it
}

// The command line's binding wins over the variable, which wins over the drop file's.
TEST(ConnectLine, CommandLineThenVariableThenDropFile) {
  std::unique_ptr<platform::Pc> pc = platform::MakeHostPc(nullptr);
  setenv("DOOR_COM1", "bogus", 1);
  EXPECT_EQ(fakes::FailureOf(pc->ConnectLine(1, "none", platform::ParseBinding("fd:999"))), "");
  EXPECT_NE(fakes::FailureOf(pc->ConnectLine(1, "", platform::ParseBinding("fd:999"))).find("DOOR_COM1: \"bogus\""),
            std::string::npos);
  unsetenv("DOOR_COM1");
  EXPECT_EQ(fakes::FailureOf(pc->ConnectLine(1, "", platform::ParseBinding("fd:999"))),
            "the drop file: \"fd:999\": Bad file descriptor");
}

TEST(ConnectLine, TcpWithTelnetAndUtf8) {
  Listener listener;
  std::unique_ptr<platform::Pc> pc = platform::MakeHostPc(nullptr);
  ASSERT_EQ(fakes::FailureOf(pc->ConnectLine(3, "tcp:127.0.0.1:" + std::to_string(listener.port) + ",telnet,utf8",
                            std::nullopt)),
            "");
  int caller = accept(listener.fd, nullptr, nullptr);
  ASSERT_GE(caller, 0);
  platform::Line* line = pc->LineOn(3);
  ASSERT_NE(line, nullptr);
  line->PutOutput(0xC9);
  pc->Flush();
  char buffer[64];
  ssize_t n = read(caller, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0),
            "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfd\x18\xff\xfd\x1f╔");
  ASSERT_EQ(write(caller, "\xe2\x95\x90\xff\xfb\x18", 6), 6);
  EXPECT_EQ(Received(*pc, 3), 0xCD);
  close(caller);
  pc->SetLine(3, nullptr);
}

// The caller on the sysop's terminal: the terminal is let go before a byte is written to it,
// the line has it in raw mode, and the local keyboard has no keys from then on.
TEST(ConnectLine, ACallerOnTheSysopsTerminalHasItToHimself) {
  Pty sysop, other;
  termios cooked{};
  int observer = sysop.OpenSlave();
  ASSERT_EQ(tcgetattr(observer, &cooked), 0);
  {
    auto terminal = platform::Terminal::Adopt(sysop.OpenSlave());
    ASSERT_NE(terminal, nullptr);
    std::unique_ptr<platform::Pc> pc = platform::MakeHostPc(std::move(terminal));
    ASSERT_NE(pc->display, nullptr);

    // A line elsewhere leaves the sysop his terminal.
    int elsewhere = other.OpenSlave();
    EXPECT_EQ(fakes::FailureOf(pc->ConnectLine(2, "fd:" + std::to_string(elsewhere), std::nullopt)), "");
    EXPECT_NE(pc->display, nullptr);

    int caller = sysop.OpenSlave();
    EXPECT_EQ(fakes::FailureOf(pc->ConnectLine(1, "fd:" + std::to_string(caller), std::nullopt)), "");
    EXPECT_EQ(pc->display, nullptr);
    termios now{};
    tcgetattr(observer, &now);
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0u);

    ASSERT_EQ(write(sysop.master, "k", 1), 1);
    pc->screen.Write("local text");
    EXPECT_EQ(Received(*pc, 1), 'k');
    EXPECT_FALSE(pc->keyboard.KeyReady());
    pc->LineOn(1)->PutOutput('!');
    pc->Flush();
    EXPECT_EQ(sysop.Sent(), "!");  // the caller's bytes only: no local screen

    pc->SetLine(1, nullptr);
    pc->SetLine(2, nullptr);
    close(caller);
    close(elsewhere);
  }
  termios after{};
  tcgetattr(observer, &after);
  EXPECT_EQ(after.c_lflag, cooked.c_lflag);
  close(observer);
}

// A hang-up signal that comes after the door last looked but before its wait blocks still ends
// that wait: the signal's byte in the wake-up pipe is found, and taken out. In a child process,
// whose signals the test's own process does not take.
TEST(HostWait, AHangupJustBeforeTheWaitEndsIt) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::ClearHangup();
    std::unique_ptr<platform::Pc> pc = platform::MakeHostPc(nullptr);
    platform::CatchHangupSignals();  // after the machine, as the door does
    raise(SIGTERM);  // the flag is set and the byte written, outside any wait
    pollfd wake{platform::HangupWakeDescriptor(), POLLIN, 0};
    if (!platform::HangupRequested() || poll(&wake, 1, 0) != 1) _exit(2);
    pc->WaitForInput(3000);
    // Blocking all its time without the pipe would leave the byte there.
    _exit(poll(&wake, 1, 0) == 0 ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
