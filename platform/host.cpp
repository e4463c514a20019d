// The host machine: the system clock, and the controlling terminal as the sysop's keyboard and
// display.
#include <poll.h>

#include <cerrno>

#include "platform/pc.h"
#include "platform/terminal.h"

namespace platform {

namespace {

// The keyboard of a machine with no terminal: no key ever comes, and a wait watches only the
// other inputs.
class NoKeyboard : public Keyboard {
 public:
  bool KeyWaiting() override { return false; }
  uint8_t ReadKey() override { return 0; }
  void WaitForInput(int timeoutMs, const std::vector<int>& extraFds) override {
    std::vector<pollfd> fds;
    for (int fd : extraFds) fds.push_back(pollfd{fd, POLLIN, 0});
    while (poll(fds.data(), fds.size(), timeoutMs > 0 ? timeoutMs : 0) < 0 && errno == EINTR) {
    }
  }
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
  std::unique_ptr<Terminal> terminal = Terminal::Open();
  NoKeyboard noKeyboard;
  SilentSpeaker silentSpeaker;
  Keyboard& HostKeyboard() { return terminal ? static_cast<Keyboard&>(*terminal) : noKeyboard; }
};

class HostPc : private HostDevices, public Pc {
 public:
  HostPc() : HostDevices(), Pc(HostClock(), HostKeyboard(), silentSpeaker, terminal.get()) {}
};

}  // namespace

std::unique_ptr<Pc> MakeHostPc() {
  return std::make_unique<HostPc>();
}

}  // namespace platform
