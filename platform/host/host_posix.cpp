// The host wing: the host machine, the one place that wires every wing of the platform together
// on this system (MakeHostPc, declared in pc.h). It may use all of the platform and the system's
// headers.
//
// The host machine: the system clock, the controlling terminal as the sysop's keyboard and
// display, the callers' lines on the COM ports, a monitor's terminal as a second sysop's seat,
// and the machine's one wait over the terminal, the lines of the COM ports and the monitor
// socket.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/dos/environment.h"
#include "platform/host/host.h"
#include "platform/hangup.h"
#include "platform/line/binding.h"
#include "platform/line/fdline.h"
#include "platform/line/netline.h"
#include "platform/line/ttyline.h"
#include "platform/monitor/monitorport.h"
#include "platform/pc.h"
#include "platform/posix/heldfd.h"
#include "platform/terminal/terminal.h"

namespace platform {

namespace {

class HostPc : public HostMachine {
 public:
  explicit HostPc(std::unique_ptr<Terminal> t) : HostMachine(std::move(t)) {}

 protected:
  // The block's poll tells each line whether input is there; what the devices take before it
  // would only be a read that finds nothing.
  void WaitBegins() override {
    for (int com = 1; com <= kComPorts; ++com)
      if (Line* line = LineOn(com)) line->InputMayWait(false);
  }

  // One poll over the sysop's terminal, every line and the monitor socket, ended early by a
  // pending ESC's time-out. A signal ends it too; the caller's loop decides whether to wait
  // again.
  void Block(int timeoutMs) override {
    std::vector<pollfd> fds;
    int terminalFd = terminal && !monitorOnly_ ? terminal->InputDescriptor() : -1;
    if (terminalFd >= 0) {
      fds.push_back(pollfd{terminalFd, POLLIN, 0});
      int escape = terminal->EscapeWaitMs();
      if (escape >= 0) timeoutMs = std::min(timeoutMs, escape);
    }
    // Where each line's input entry is, to tell the line what the poll found there.
    std::array<size_t, kComPorts> inputAt;
    inputAt.fill(SIZE_MAX);
    for (int com = 1; com <= kComPorts && !monitorOnly_; ++com) {
      Line* line = LineOn(com);
      if (line == nullptr) continue;
      Line::WaitInterest want = line->Interest();
      if (want.wakeInMs >= 0) timeoutMs = std::min(timeoutMs, want.wakeInMs);
      if (want.fd < 0) continue;
      if (want.input) inputAt[com - 1] = fds.size();
      if (want.outputFd >= 0 && want.outputFd != want.fd) {
        if (want.input) fds.push_back(pollfd{want.fd, POLLIN, 0});
        if (want.output) fds.push_back(pollfd{want.outputFd, POLLOUT, 0});
        continue;
      }
      short events = static_cast<short>((want.input ? POLLIN : 0) | (want.output ? POLLOUT : 0));
      if (events != 0) fds.push_back(pollfd{want.fd, events, 0});
    }
    // A hang-up signal that came before the poll began still ends it: its byte waits in the
    // pipe, and is taken out, so that only the one wait ends early for it.
    const int hangupFd = HangupWakeDescriptor();
    const size_t hangupAt = fds.size();
    if (hangupFd >= 0) fds.push_back(pollfd{hangupFd, POLLIN, 0});
    const int holderFd = HolderDescriptor();
    const size_t holderAt = fds.size();
    if (holderFd >= 0) fds.push_back(pollfd{holderFd, POLLIN, 0});
    const int offerAgain = OfferAgainInMs();
    if (offerAgain >= 0) timeoutMs = std::min(timeoutMs, offerAgain);
    const size_t monitorAt = fds.size();
    if (monitor) monitor->Watch(fds);
    int ready = poll(fds.data(), fds.size(), timeoutMs);
    if (ready < 0 && errno != EINTR) return;
    // A line reads only where the poll found input, its end or an error; after a time-out or a
    // signal none of them reads.
    for (int com = 1; ready > 0 && com <= kComPorts; ++com) {
      size_t at = inputAt[com - 1];
      if (at != SIZE_MAX && (fds[at].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0)
        LineOn(com)->InputMayWait(true);
    }
    if (ready > 0 && hangupFd >= 0 && fds[hangupAt].revents != 0) {
      char taken[16];  // the one signal's byte; a second signal ends the program
      (void)!read(hangupFd, taken, sizeof taken);
    }
    if (ready > 0 && terminalFd >= 0 && fds[0].revents != 0) {
      terminal->Readable();
      if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) terminal->HungUp();
    } else if (ready >= 0 && terminalFd >= 0) {
      terminal->Quiet();
    }
    if (ready > 0 && monitor) monitor->Service(fds.data() + monitorAt, fds.size() - monitorAt);
    if (ready > 0 && holderFd >= 0 && fds[holderAt].revents != 0) HolderStirred();
    if (ready >= 0 && offerAgain >= 0) OfferAgainWhenDue();
  }
};

}  // namespace

std::unique_ptr<Pc> MakeHostPc(std::unique_ptr<Terminal> terminal) {
  // Before any other handler of the program's, so that those pass the signals on to it.
  InstallPutBackOnSignals();
  return std::make_unique<HostPc>(std::move(terminal));
}

}  // namespace platform
