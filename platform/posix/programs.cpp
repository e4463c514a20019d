// Running another program with the sysop's terminal handed over, on POSIX.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/face/sysprograms.h"

extern char** environ;

namespace platform::sys {
namespace {

// Gives the child's standard input, output and error to the sysop's terminal, or to the null
// device when there is none. Standard input and output may be the caller's connection, and a
// program started for the sysop must never talk to the caller.
void AttachStandardStreams(bool toTerminal) {
  int fd = toTerminal ? ::open("/dev/tty", O_RDWR) : -1;
  if (fd < 0) fd = ::open("/dev/null", O_RDWR);
  if (fd < 0) ::_exit(127);
  for (int target = 0; target <= 2; ++target) ::dup2(fd, target);
  if (fd > 2) ::close(fd);
}

}  // namespace

// Starts path in a child process and waits for it. The child reports a failed exec through a
// close-on-exec pipe: the pipe closes empty when the exec succeeds.
bool RunAndWait(const std::string& path, bool toTerminal) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;

  // While the program runs, the sysop's Ctrl-C and Ctrl-\ are its own, not the door's.
  struct sigaction ignore {
  }, oldInt{}, oldQuit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &oldInt);
  ::sigaction(SIGQUIT, &ignore, &oldQuit);

  pid_t child = ::fork();
  if (child == 0) {
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    ::close(report[0]);
    // The report end must not be one of the standard descriptors about to be replaced.
    int reportFd = ::fcntl(report[1], F_DUPFD_CLOEXEC, 3);
    AttachStandardStreams(toTerminal);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    ::execve(path.c_str(), argv, environ);
    int err = errno;
    ssize_t ignored = ::write(reportFd, &err, sizeof err);
    (void)ignored;
    ::_exit(127);
  }

  bool started = false;
  ::close(report[1]);
  if (child > 0) {
    int err = 0;
    ssize_t n;
    do {
      n = ::read(report[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    started = n == 0;
    int status;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(report[0]);
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGQUIT, &oldQuit, nullptr);
  return started;
}

}  // namespace platform::sys
