// The host machine on Windows: the system clock, the program's console as the sysop's keyboard
// and display, the callers' lines on the COM ports (an inherited socket or handle, a TCP
// connection, a serial port), a monitor's pipe as a second sysop's seat, and the machine's one
// wait: WaitForMultipleObjects over the console's input, the hang-up's event, each line's event
// and the monitor's, with the next deadline as its time-out.
#include <windows.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/environment.h"
#include "platform/hangup.h"
#include "platform/host/host.h"
#include "platform/line/binding.h"
#include "platform/line/callerline.h"
#include "platform/line/fdline.h"
#include "platform/line/netline.h"
#include "platform/line/telnet.h"
#include "platform/line/terminalfinder.h"
#include "platform/line/ttyline.h"
#include "platform/monitor/monitorport.h"
#include "platform/pc.h"
#include "platform/terminal/terminal.h"
#include "platform/win32/console.h"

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

// The handles of a caller's line as opened for a binding, as the numbers that the lines take
// (a handle's value, as DOOR32.SYS and fd:N give it).
struct Handles {
  int in = -1, out = -1;  // -1: no line (none)
  bool owned = false;     // opened by the door, closed when the line ends
  std::string error;      // why there is no line where one was asked for
};

HANDLE AsHandle(int number) {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(number));
}

int AsNumber(HANDLE handle) {
  return static_cast<int>(reinterpret_cast<intptr_t>(handle));
}

bool IsOpen(HANDLE handle) {
  DWORD flags;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         ::GetHandleInformation(handle, &flags) != 0;
}

bool IsConsole(HANDLE handle) {
  DWORD mode;
  return ::GetConsoleMode(handle, &mode) != 0;
}

bool IsSerialPort(HANDLE handle) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  return ::GetFileType(handle) == FILE_TYPE_CHAR && ::GetCommState(handle, &dcb) != 0;
}

Handles Failed(std::string error) {
  Handles h;
  h.error = std::move(error);
  return h;
}

Handles Both(int number, bool owned) {
  Handles h;
  h.in = h.out = number;
  h.owned = owned;
  return h;
}

// The console is the sysop's; a caller is never on it (a caller's line is a socket, a pipe or a
// serial port).
constexpr char kConsoleIsNoLine[] = "the console is the sysop's, not a caller's line";
// What the POSIX door says of a descriptor that is not open, so that a sysop reads the same.
constexpr char kNotOpen[] = "Bad file descriptor";

[[nodiscard]] Handles OpenHandles(const Binding& binding) {
  switch (binding.kind) {
    case Binding::Kind::kStdio: {
      HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
      HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
      if (!IsOpen(in)) return Failed("standard input is not open");
      if (!IsOpen(out)) return Failed("standard output is not open");
      if (IsConsole(in) || IsConsole(out)) return Failed(kConsoleIsNoLine);
      Handles h;
      h.in = AsNumber(in);
      h.out = AsNumber(out);
      return h;
    }
    case Binding::Kind::kFd: {
      HANDLE handle = AsHandle(binding.fd);
      if (binding.fd < 0 || !IsOpen(handle)) return Failed(kNotOpen);
      if (IsConsole(handle)) return Failed(kConsoleIsNoLine);
      return Both(binding.fd, false);
    }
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
      DeviceResult port = OpenSerialDevice(binding.path);
      if (port.fd < 0) return Failed(port.error);
      return Both(port.fd, true);
    }
    case Binding::Kind::kNone:
      break;
  }
  return Handles{};
}

// The line on the handles: a serial port gets its own line (speed, carrier); then the telnet
// and UTF-8 layers that the binding asks for. *telnet is the telnet layer, or null.
std::unique_ptr<CallerLine> MakeLine(const Handles& h, const Binding& binding, Clock& clock,
                                     TelnetLine** telnet) {
  std::unique_ptr<Line> line;
  if (IsSerialPort(AsHandle(h.in))) {
    line = std::make_unique<TtyLine>(h.in, h.out, h.owned);
  } else {
    line = std::make_unique<FdLine>(h.in, h.out, h.owned);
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
    ChosenBinding chosen = ChooseBinding(com, given, fallback);
    if (!chosen.binding) return chosen.error;
    const Binding& binding = *chosen.binding;
    Handles h = OpenHandles(binding);
    if (!h.error.empty()) return chosen.source + ": \"" + chosen.text + "\": " + h.error;
    NoteLineBound(com, chosen.text);
    if (h.in < 0) {
      SetLine(com, nullptr);
      return "";
    }
    std::unique_ptr<CallerLine> line = MakeLine(h, binding, clock, &telnetLines_[com - 1]);
    callerLines_[com - 1] = line.get();
    forced_[com - 1] = binding.utf8    ? Charset::kUtf8
                       : binding.cp437 ? Charset::kCp437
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

  // The node's pipe, named for the door directory, the current directory, and the node.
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
  // An attached monitor sees the screen: its status row ticks as the console's does. (The lines
  // here read whenever asked; the word on where the wait found input is the POSIX host's.)
  bool Watched() const override { return monitor && monitor->Attached(); }

  // One WaitForMultipleObjects over the console's input, the hang-up's event, the lines' events
  // and the monitor's, ended by the earliest time-out that a line asks for. The console's
  // handle is signalled while input events wait in it, so its events are always all read after
  // the wait; the monitor looks at each of its events itself.
  void Block(int timeoutMs) override {
    std::vector<HANDLE> handles;
    HANDLE console = terminal && !monitorOnly_ ? terminal->InputHandle() : nullptr;
    if (console != nullptr) handles.push_back(console);
    if (HANDLE hangup = HangupEvent()) handles.push_back(hangup);
    for (int com = 1; com <= kComPorts && !monitorOnly_; ++com) {
      Line* line = LineOn(com);
      if (line == nullptr) continue;
      Line::WaitInterest want = line->Interest();
      if (want.wakeInMs >= 0) timeoutMs = timeoutMs < 0 ? want.wakeInMs : std::min(timeoutMs, want.wakeInMs);
      if (want.event != nullptr) handles.push_back(want.event);
    }
    std::vector<void*> monitorHandles;
    if (monitor) monitor->WatchEvents(monitorHandles);
    for (void* h : monitorHandles) handles.push_back(h);
    // The wait takes at most 64 handles; the door has at most seven (the console, the hang-up,
    // four lines, the monitor's few), so the cut never loses one in practice.
    if (handles.size() > MAXIMUM_WAIT_OBJECTS) handles.resize(MAXIMUM_WAIT_OBJECTS);

    DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    if (handles.empty()) {
      ::Sleep(wait);
    } else {
      ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, wait);
    }
    if (console != nullptr) terminal->Readable();
    if (monitor) monitor->ServiceEvents();
  }

 private:
  bool monitorOnly_ = false;  // the wait watches the monitor's events alone
  // The caller's lines that ConnectLine made, and the character set their bindings name.
  std::array<CallerLine*, kComPorts> callerLines_{};
  std::array<TelnetLine*, kComPorts> telnetLines_{};  // their telnet layers, where they have one
  std::array<Charset, kComPorts> forced_{};
};

}  // namespace

std::unique_ptr<Pc> MakeHostPc(std::unique_ptr<Terminal> terminal) {
  return std::make_unique<HostPc>(std::move(terminal));
}

}  // namespace platform
