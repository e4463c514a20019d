// The host machine: the system clock, the controlling terminal as the sysop's keyboard and
// display, and the machine's one wait over the terminal and the far ends of the COM ports.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/pc.h"
#include "platform/terminal.h"

namespace platform {

namespace {

// The keyboard of a machine with no terminal: no key ever comes.
class NoKeyboard : public Keyboard {
 public:
  bool KeyWaiting() override { return false; }
  uint8_t ReadKey() override { return 0; }
  bool Present() const override { return false; }
};

// The host has no PC speaker: tones are silent. BEL characters still reach the sysop, as the
// terminal's bell, through the screen's bell hook.
class SilentSpeaker : public Speaker {
 public:
  void Sound(int) override {}
  void NoSound() override {}
};

// The devices, made before the Pc that refers to them.
struct HostDevices {
  explicit HostDevices(std::unique_ptr<Terminal> t) : terminal(std::move(t)) {}
  std::unique_ptr<Terminal> terminal;
  NoKeyboard noKeyboard;
  SilentSpeaker silentSpeaker;
  Keyboard& HostKeyboard() { return terminal ? static_cast<Keyboard&>(*terminal) : noKeyboard; }
};

class HostPc : private HostDevices, public Pc {
 public:
  explicit HostPc(std::unique_ptr<Terminal> t)
      : HostDevices(std::move(t)), Pc(HostClock(), HostKeyboard(), silentSpeaker, terminal.get()) {}

 protected:
  // One poll over the sysop's terminal and every far end, ended early by a pending ESC's
  // time-out. A signal ends it too; the caller's loop decides whether to wait again.
  void Block(int timeoutMs) override {
    std::vector<pollfd> fds;
    int terminalFd = terminal ? terminal->InputDescriptor() : -1;
    if (terminalFd >= 0) {
      fds.push_back(pollfd{terminalFd, POLLIN, 0});
      int escape = terminal->EscapeWaitMs();
      if (escape >= 0) timeoutMs = std::min(timeoutMs, escape);
    }
    for (int com = 1; com <= kComPorts; ++com) {
      Connection* farEnd = FarEnd(com);
      if (farEnd == nullptr) continue;
      Connection::WaitInterest want = farEnd->Interest();
      short events = static_cast<short>((want.input ? POLLIN : 0) | (want.output ? POLLOUT : 0));
      if (want.fd >= 0 && events != 0) fds.push_back(pollfd{want.fd, events, 0});
    }
    int ready = poll(fds.data(), fds.size(), timeoutMs);
    if (ready < 0 && errno != EINTR) return;
    if (ready > 0 && terminalFd >= 0 && fds[0].revents != 0) terminal->Readable();
  }
};

}  // namespace

std::unique_ptr<Pc> MakeHostPc() {
  return MakeHostPc(Terminal::Open());
}

std::unique_ptr<Pc> MakeHostPc(std::unique_ptr<Terminal> terminal) {
  return std::make_unique<HostPc>(std::move(terminal));
}

}  // namespace platform
