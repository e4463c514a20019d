// The machine's one wait on POSIX: one poll over the descriptors it is given.
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/face/syswait.h"
#include "platform/posix/heldfd.h"

namespace platform::sys {

bool WaitTellsEachEntry() {
  return true;
}

WaitEnd WaitForAny(std::vector<Waited>& entries, int timeoutMs) {
  std::vector<pollfd> fds;
  fds.reserve(entries.size());
  for (const Waited& entry : entries) {
    short events = static_cast<short>((entry.input ? POLLIN : 0) | (entry.output ? POLLOUT : 0));
    fds.push_back(pollfd{static_cast<int>(entry.handle), events, 0});
  }
  int ready = poll(fds.data(), fds.size(), timeoutMs);
  if (ready < 0) return errno == EINTR ? WaitEnd::kInterrupted : WaitEnd::kFailed;
  for (size_t i = 0; i < entries.size(); ++i) {
    const short got = fds[i].revents;
    entries[i].readable = (got & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
    entries[i].writable = (got & POLLOUT) != 0;
    entries[i].broken = (got & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }
  return ready > 0 ? WaitEnd::kWoken : WaitEnd::kTimedOut;
}

intptr_t HangupWake() {
  return HangupWakeDescriptor();
}

void TakeHangupWake() {
  const int fd = HangupWakeDescriptor();
  char taken[16];  // the one signal's byte; a second signal ends the program
  if (fd >= 0) (void)!read(fd, taken, sizeof taken);
}

}  // namespace platform::sys
