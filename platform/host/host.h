// What the host machine of each system shares (host_posix.cpp, host_win32.cpp): the sysop's
// keyboard over the terminal and a monitor, the silent speaker, and the choice of a COM port's
// binding.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/devices.h"
#include "platform/line.h"
#include "platform/monitor/monitorport.h"
#include "platform/terminal/terminal.h"

namespace platform {

// The sysop's keys from the terminal while there is one, and from an attached monitor: the
// terminal's first, and the scan code of an extended key from where its 0 came.
class HostKeyboard : public Keyboard {
 public:
  HostKeyboard(const std::unique_ptr<Terminal>& terminal,
               const std::unique_ptr<MonitorPort>& monitor)
      : terminal_(terminal), monitor_(monitor) {}
  bool KeyWaiting() override { return TerminalKey() || MonitorKey(); }
  uint8_t ReadKey() override {
    bool fromMonitor;
    if (scanPending_) {
      fromMonitor = lastFromMonitor_;
    } else if (TerminalKey()) {
      fromMonitor = false;
    } else if (MonitorKey()) {
      fromMonitor = true;
    } else {
      return 0;
    }
    uint8_t code = 0;
    if (fromMonitor && monitor_) code = monitor_->ReadKey();
    if (!fromMonitor && terminal_) code = terminal_->ReadKey();
    scanPending_ = !scanPending_ && code == 0;
    lastFromMonitor_ = fromMonitor;
    return code;
  }
  bool Present() const override {
    return terminal_ != nullptr || (monitor_ && monitor_->Attached());
  }
  bool WasPresent() const override {
    return terminal_ != nullptr || (monitor_ && monitor_->EverAttached());
  }
  // The last code read came from the monitor.
  bool LastFromMonitor() const { return lastFromMonitor_; }

 private:
  bool TerminalKey() const { return terminal_ && terminal_->KeyWaiting(); }
  bool MonitorKey() const { return monitor_ && monitor_->KeyWaiting(); }

  const std::unique_ptr<Terminal>& terminal_;
  const std::unique_ptr<MonitorPort>& monitor_;
  bool scanPending_ = false;  // a 0 was read: its scan code comes next
  bool lastFromMonitor_ = false;
};

// The host has no PC speaker: tones are silent. BEL characters still reach the sysop, as the
// terminal's bell, through the screen's bell hook.
class SilentSpeaker : public Speaker {
 public:
  void Sound(int) override {}
  void NoSound() override {}
};

// The binding that a COM port's line takes: the command line's (given), else the host's setting
// for the port (DOOR_COM1 to DOOR_COM4), else the drop file's (fallback), else standard input and
// output. source and text name where it came from and what it said, for the sysop's error.
struct ChosenBinding {
  std::optional<Binding> binding;  // none: error says why
  std::string source, text;
  std::string error;
};
ChosenBinding ChooseBinding(int com, const std::string& given,
                            const std::optional<Binding>& fallback);

}  // namespace platform
