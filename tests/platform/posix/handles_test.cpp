// What a handed-over descriptor is: its kind, whether it is the program's own, and whether
// standard input is the controlling terminal.
#include "platform/face/handles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "fakes/pseudo_terminal.h"

namespace {

using platform::HandleKind;

// The exit code of fn run in a child process of its own session, without a controlling
// terminal until fn makes one.
int InNewSession(const std::function<int()>& fn) {
  pid_t child = fork();
  if (child == 0) {
    setsid();
    _exit(fn());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The slave of a new pseudo-terminal, opened without close-on-exec. The pseudo-terminal stays
// open until the child's _exit, so that its session sees no hang-up before it reports.
int OpenPtySlave(bool controlling) {
  return (new fakes::Pty)->OpenSlave(controlling ? 0 : O_NOCTTY);
}

TEST(StdinIsControllingTerminal, OnlyWhenStandardInputIsThatTerminal) {
  // Standard input on the session's own terminal, opened under another name than /dev/tty.
  EXPECT_EQ(InNewSession([] {
              int slave = OpenPtySlave(true);
              if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) return 2;
              dup2(slave, STDIN_FILENO);
              return platform::StdinIsControllingTerminal() ? 0 : 1;
            }),
            0);
  // Standard input on another terminal than the controlling one, or on a pipe.
  EXPECT_EQ(InNewSession([] {
              int slave = OpenPtySlave(true);
              if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) return 2;
              int elsewhere = OpenPtySlave(false);
              if (elsewhere < 0) return 2;
              dup2(elsewhere, STDIN_FILENO);
              if (platform::StdinIsControllingTerminal()) return 1;
              int p[2];
              if (pipe(p) != 0) return 2;
              dup2(p[0], STDIN_FILENO);
              return platform::StdinIsControllingTerminal() ? 1 : 0;
            }),
            0);
  // No controlling terminal at all.
  EXPECT_EQ(InNewSession([] {
              int slave = OpenPtySlave(false);
              if (slave < 0) return 2;
              dup2(slave, STDIN_FILENO);
              return platform::StdinIsControllingTerminal() ? 1 : 0;
            }),
            0);
}

// Descriptors 0 and 2 moved elsewhere for a test, and put back afterwards.
class StandardDescriptors {
 public:
  StandardDescriptors() : in_(dup(STDIN_FILENO)), err_(dup(STDERR_FILENO)) {}
  ~StandardDescriptors() {
    dup2(in_, STDIN_FILENO);
    dup2(err_, STDERR_FILENO);
    close(in_);
    close(err_);
  }
  StandardDescriptors(const StandardDescriptors&) = delete;
  StandardDescriptors& operator=(const StandardDescriptors&) = delete;

 private:
  int in_, err_;
};

TEST(Handles, KindAndWhetherTheProgramOpenedIt) {
  int sockets[2], pipes[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  ASSERT_EQ(pipe(pipes), 0);
  char path[] = "/tmp/handles-XXXXXX";
  int file = mkstemp(path);
  ASSERT_GE(file, 0);
  unlink(path);
  int devnull = open("/dev/null", O_RDWR);
  fakes::Pty terminal;
  int pty = terminal.OpenSlave();
  ASSERT_GE(pty, 0);
  int ownSocket = fcntl(sockets[0], F_DUPFD_CLOEXEC, 3);
  int ownTerminal = terminal.OpenSlave(O_NOCTTY | O_CLOEXEC);
  int closed = dup(file);
  close(closed);

  struct Case {
    const char* what;
    int fd;
    HandleKind kind;
    bool own;
  } cases[] = {
      {"an inherited socket", sockets[1], HandleKind::kSocket, false},
      {"an inherited pipe", pipes[0], HandleKind::kPipe, false},
      {"an inherited terminal", pty, HandleKind::kTerminal, false},
      {"an inherited file", file, HandleKind::kOther, false},
      {"a device that is no terminal", devnull, HandleKind::kOther, false},
      {"a socket the program opened", ownSocket, HandleKind::kSocket, true},
      {"a terminal the program opened", ownTerminal, HandleKind::kTerminal, true},
      {"a descriptor that is not open", closed, HandleKind::kNotOpen, false},
      {"a negative number", -5, HandleKind::kNotOpen, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::KindOfHandle(c.fd), c.kind);
    EXPECT_EQ(platform::IsOwnHandle(c.fd), c.own);
  }

  // Standard error is the program's own (a log, the sysop's terminal), unless the host put the
  // caller on it together with standard input or output.
  {
    StandardDescriptors keep;
    dup2(sockets[1], STDIN_FILENO);
    dup2(file, STDERR_FILENO);
    EXPECT_TRUE(platform::IsOwnHandle(STDERR_FILENO)) << "a log file";
    dup2(pipes[1], STDERR_FILENO);
    EXPECT_TRUE(platform::IsOwnHandle(STDERR_FILENO)) << "a pipe to a logger";
    dup2(sockets[1], STDERR_FILENO);
    EXPECT_FALSE(platform::IsOwnHandle(STDERR_FILENO)) << "the caller's socket on 0 and 2";
    EXPECT_FALSE(platform::IsOwnHandle(STDIN_FILENO)) << "standard input handed over";
    dup2(pty, STDIN_FILENO);
    int again = terminal.OpenSlave();
    dup2(again, STDERR_FILENO);
    close(again);
    EXPECT_FALSE(platform::IsOwnHandle(STDERR_FILENO)) << "one terminal opened twice";
  }

  for (int fd :
       {sockets[0], sockets[1], pipes[0], pipes[1], file, devnull, pty, ownSocket, ownTerminal})
    close(fd);
}

}  // namespace
