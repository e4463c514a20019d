// Running another program, on POSIX: with the sysop's terminal handed over, or with a caller's
// line inherited.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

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

// The program that name stands for: a name without a folder is the program of that name in this
// program's own folder.
std::string ProgramPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  std::string own(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", own.data(), own.size());
  if (n <= 0 || static_cast<size_t>(n) >= own.size()) return name;
  own.resize(static_cast<size_t>(n));
  return own.substr(0, own.rfind('/') + 1) + name;
}

// Runs argv in a child process (into standard streams of the child's as given) and waits for
// it, with SIGINT and SIGQUIT left to it. The child reports a failed exec through a
// close-on-exec pipe: the pipe closes empty when the exec succeeds. Gives the child's wait
// status, or the errno of the exec that failed (-1 when the child's report could not be read).
Result<int, int> StartAndWait(const std::string& path, char* const argv[], bool attach,
                              bool toTerminal) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return Fail(errno);

  // While the program runs, the terminal's Ctrl-C and Ctrl-\ are its own, not the door's.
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
    if (attach) AttachStandardStreams(toTerminal);
    ::execve(path.c_str(), argv, environ);
    int err = errno;
    ssize_t ignored = ::write(reportFd, &err, sizeof err);
    (void)ignored;
    ::_exit(127);
  }

  int failure = child < 0 ? errno : 0;
  int status = 0;
  ::close(report[1]);
  if (child > 0) {
    int err = 0;
    ssize_t n;
    do {
      n = ::read(report[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    if (n != 0) failure = n == sizeof err ? err : -1;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(report[0]);
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGQUIT, &oldQuit, nullptr);
  if (failure != 0) return Fail(failure);
  return status;
}

}  // namespace

// Starts path in a child process with the sysop's terminal (or the null device) as its standard
// streams, and waits for it.
bool RunAndWait(const std::string& path, bool toTerminal) {
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  return StartAndWait(path, argv, true, toTerminal).ok();
}

Result<void, std::string> LetProgramsInherit(int fd) {
  int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0 && ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC) == 0) return {};
  return Fail(std::string(std::strerror(errno)));
}

Result<int, std::string> RunWithLineAndWait(const std::vector<std::string>& argv) {
  const std::string program = ProgramPath(argv.at(0));
  std::vector<char*> args;
  args.push_back(const_cast<char*>(program.c_str()));
  for (size_t i = 1; i < argv.size(); ++i) args.push_back(const_cast<char*>(argv[i].c_str()));
  args.push_back(nullptr);
  Result<int, int> ended = StartAndWait(program, args.data(), false, false);
  if (!ended) {
    return Fail(std::string(ended.error() > 0 ? std::strerror(ended.error())
                                              : "the program could not be started"));
  }
  const int status = *ended;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace platform::sys
