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
#include "platform/line/callerline.h"
#include "platform/line/fdline.h"
#include "platform/line/netline.h"
#include "platform/line/telnet.h"
#include "platform/line/terminalfinder.h"
#include "platform/line/ttyline.h"
#include "platform/monitor/monitorport.h"
#include "platform/pc.h"
#include "platform/posix/heldfd.h"
#include "platform/terminal/terminal.h"

namespace platform {

namespace {

// The devices, made before the Pc that refers to them.
struct HostDevices {
  explicit HostDevices(std::unique_ptr<Terminal> t) : terminal(std::move(t)) {}
  std::unique_ptr<Terminal> terminal;
  std::unique_ptr<MonitorPort> monitor;
  HostKeyboard hostKeyboard{terminal, monitor};
  SilentSpeaker silentSpeaker;
};

// The descriptors of a caller's line as opened for a binding.
struct Descriptors {
  int in = -1, out = -1;  // -1: no line (none)
  bool owned = false;     // opened by the door, closed when the line ends
  std::string error;      // why there is no line where one was asked for
};

bool IsOpen(int fd) {
  return fcntl(fd, F_GETFL) >= 0;
}

Descriptors Failed(std::string error) {
  Descriptors d;
  d.error = std::move(error);
  return d;
}

Descriptors Both(int fd, bool owned) {
  Descriptors d;
  d.in = d.out = fd;
  d.owned = owned;
  return d;
}

[[nodiscard]] Descriptors OpenDescriptors(const Binding& binding) {
  switch (binding.kind) {
    case Binding::Kind::kStdio: {
      if (!IsOpen(0)) return Failed("standard input is not open");
      if (!IsOpen(1)) return Failed("standard output is not open");
      Descriptors d;
      d.in = 0;
      d.out = 1;
      return d;
    }
    case Binding::Kind::kFd:
      if (!IsOpen(binding.fd)) return Failed(std::strerror(errno));
      return Both(binding.fd, false);
    case Binding::Kind::kTcp: {
      NetResult net = ConnectTcp(binding.host, binding.port);
      if (net.fd < 0) return Failed(net.error);
      return Both(net.fd, true);
    }
    case Binding::Kind::kListen: {
      NetResult net = ListenForOne(binding.host, binding.port);
      if (net.fd < 0) return Failed(net.error);
      return Both(net.fd, true);
    }
    case Binding::Kind::kTty: {
      DeviceResult device = OpenSerialDevice(binding.path);
      if (device.fd < 0) return Failed(device.error);
      return Both(device.fd, true);
    }
    case Binding::Kind::kNone:
      break;
  }
  return Descriptors{};
}

// The line on the descriptors: a terminal gets raw mode and the line speed; then the telnet
// and UTF-8 layers that the binding asks for. *telnet is the telnet layer, or null.
std::unique_ptr<CallerLine> MakeLine(const Descriptors& d, const Binding& binding, Clock& clock,
                                     TelnetLine** telnet) {
  std::unique_ptr<Line> line;
  if (isatty(d.in)) {
    line = std::make_unique<TtyLine>(d.in, d.out, d.owned);
  } else {
    line = std::make_unique<FdLine>(d.in, d.out, d.owned);
  }
  *telnet = nullptr;
  if (binding.telnet) {
    auto telnetLine = std::make_unique<TelnetLine>(std::move(line));
    *telnet = telnetLine.get();
    line = std::move(telnetLine);
  }
  auto caller = std::make_unique<CallerLine>(std::move(line), clock);
  if (binding.utf8) caller->UseUtf8();
  return caller;
}

class HostPc : private HostDevices, public Pc {
 public:
  explicit HostPc(std::unique_ptr<Terminal> t)
      : HostDevices(std::move(t)), Pc(HostClock(), hostKeyboard, silentSpeaker, terminal.get()) {
    screen.SetBellHook([this] {
      if (display != nullptr) display->Bell();
      if (monitor) monitor->Bell();
    });
  }
  // The monitor port refers to the screen, which goes first.
  ~HostPc() override { monitor.reset(); }

  // The binding given wins over DOOR_COMn, which wins over the standard input and output.
  std::string ConnectLine(int com, const std::string& given,
                          const std::optional<Binding>& fallback) override {
    if (com < 1 || com > kComPorts) return "";  // no such port: nothing is on its line
    // The command line's binding, else the host's setting for the port, else the drop file's.
    ChosenBinding chosen = ChooseBinding(com, given, fallback);
    if (!chosen.binding) return chosen.error;
    const std::string& source = chosen.source;
    const std::string& text = chosen.text;
    const std::optional<Binding>& binding = chosen.binding;
    Descriptors d = OpenDescriptors(*binding);
    if (!d.error.empty()) return source + ": \"" + text + "\": " + d.error;
    NoteLineBound(com, text);
    if (d.in < 0) {
      SetLine(com, nullptr);
      return "";
    }
    // A caller on the sysop's own terminal has it to himself: the local screen is not drawn
    // and no keys are read there. The terminal is let go before the line takes it over, and
    // as it has not been used yet, without a byte written to it.
    if (terminal && (terminal->IsOn(d.in) || terminal->IsOn(d.out))) {
      display = nullptr;
      terminal.reset();
    }
    std::unique_ptr<CallerLine> line = MakeLine(d, *binding, clock, &telnetLines_[com - 1]);
    callerLines_[com - 1] = line.get();
    forced_[com - 1] = binding->utf8    ? Charset::kUtf8
                       : binding->cp437 ? Charset::kCp437
                                        : Charset::kAuto;
    SetLine(com, std::move(line));
    return "";
  }

  // The line's own option wins over the door's setting. The answers are waited for in the
  // machine's wait, so the sysop's keys and the monitor are served meanwhile.
  CallerTerminal FindCallerTerminal(int com, bool ansi, Charset forced) override {
    if (com < 1 || com > kComPorts) return Pc::FindCallerTerminal(com, ansi, forced);
    CallerLine* line = callerLines_[com - 1];
    if (line == nullptr || LineOn(com) != line) return Pc::FindCallerTerminal(com, ansi, forced);
    if (forced_[com - 1] != Charset::kAuto) forced = forced_[com - 1];
    TerminalFinder finder(*line, telnetLines_[com - 1], clock, ansi, forced);
    for (int waitMs; (waitMs = finder.Step()) >= 0;) WaitForDevices(waitMs);
    return finder.Found();
  }

  // The node's socket in the run directory of the door directory, the current directory.
  void OfferMonitor(int node, std::function<NodeStatus()> status) override {
    monitor.reset();
    std::string note;
    monitor = MonitorPort::Open(".", node, screen, std::move(status), note);
    if (note.empty()) return;
    if (display != nullptr) {
      screen.Write(note);
      screen.Write("\r\n");
    } else {
      WriteToStandardError(note);
    }
  }

  // While the monitor's shell runs, the wait watches the monitor alone, as the door does nothing
  // else while a shell of its own runs; a hang-up ends it early.
  bool ShellAtMonitor() override {
    if (!monitor || !hostKeyboard.LastFromMonitor() || !monitor->StartShell()) return false;
    monitorOnly_ = true;
    while (monitor->ShellRunning() && !HangupRequested()) Block(1000);
    monitorOnly_ = false;
    return true;
  }

 protected:
  void MirrorScreen() override {
    if (monitor) monitor->Render();
  }
  bool Watched() const override { return monitor && monitor->Attached(); }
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
    } else if (ready >= 0 && terminalFd >= 0) {
      terminal->Quiet();
    }
    if (ready > 0 && monitor) monitor->Service(fds.data() + monitorAt, fds.size() - monitorAt);
  }

 private:
  bool monitorOnly_ = false;  // the wait watches the monitor socket alone
  // The caller's lines that ConnectLine made, and the character set their bindings name.
  std::array<CallerLine*, kComPorts> callerLines_{};
  std::array<TelnetLine*, kComPorts> telnetLines_{};  // their telnet layers, where they have one
  std::array<Charset, kComPorts> forced_{};
};

}  // namespace

std::unique_ptr<Pc> MakeHostPc(std::unique_ptr<Terminal> terminal) {
  // Before any other handler of the program's, so that those pass the signals on to it.
  InstallPutBackOnSignals();
  return std::make_unique<HostPc>(std::move(terminal));
}

}  // namespace platform
