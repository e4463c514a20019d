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
#include "platform/line/fdline.h"
#include "platform/line/netline.h"
#include "platform/line/ttyline.h"
#include "platform/monitor/monitorport.h"
#include "platform/pc.h"
#include "platform/terminal/terminal.h"
#include "platform/win32/console.h"

namespace platform {

namespace {

// A handle as the number that the lines take (its value, as DOOR32.SYS and fd:N give it), and
// back.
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

// The console is the sysop's; a caller is never on it (a caller's line is a socket, a pipe or a
// serial port).
constexpr char kConsoleIsNoLine[] = "the console is the sysop's, not a caller's line";
// What the POSIX door says of a descriptor that is not open, so that a sysop reads the same.
constexpr char kNotOpen[] = "Bad file descriptor";

[[nodiscard]] LineEnds OpenHandles(const Binding& binding) {
  switch (binding.kind) {
    case Binding::Kind::kStdio: {
      HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
      HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
      if (!IsOpen(in)) return LineEnds::Failed("standard input is not open");
      if (!IsOpen(out)) return LineEnds::Failed("standard output is not open");
      if (IsConsole(in) || IsConsole(out)) return LineEnds::Failed(kConsoleIsNoLine);
      LineEnds h;
      h.in = AsNumber(in);
      h.out = AsNumber(out);
      return h;
    }
    case Binding::Kind::kFd: {
      HANDLE handle = AsHandle(binding.fd);
      if (binding.fd < 0 || !IsOpen(handle)) return LineEnds::Failed(kNotOpen);
      if (IsConsole(handle)) return LineEnds::Failed(kConsoleIsNoLine);
      return LineEnds::Both(binding.fd, false);
    }
    case Binding::Kind::kTcp:
    case Binding::Kind::kListen:
    case Binding::Kind::kTty:
      return OpenOwnLine(binding);
    case Binding::Kind::kNone:
      break;
  }
  return LineEnds{};
}

class HostPc : public HostMachine {
 public:
  explicit HostPc(std::unique_ptr<Terminal> t) : HostMachine(std::move(t)) {}

 protected:
  // The handles that the binding names: a serial port gets its own line (speed, carrier).
  OpenedLine OpenLine(const Binding& binding) override {
    LineEnds h = OpenHandles(binding);
    OpenedLine opened;
    opened.error = h.error;
    if (!h.error.empty() || h.in < 0) return opened;
    if (IsSerialPort(AsHandle(h.in))) {
      opened.line = std::make_unique<TtyLine>(h.in, h.out, h.owned);
    } else {
      opened.line = std::make_unique<FdLine>(h.in, h.out, h.owned);
    }
    return opened;
  }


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
      if (want.wakeInMs >= 0)
        timeoutMs = timeoutMs < 0 ? want.wakeInMs : std::min(timeoutMs, want.wakeInMs);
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
};

}  // namespace

std::unique_ptr<Pc> MakeHostPc(std::unique_ptr<Terminal> terminal) {
  return std::make_unique<HostPc>(std::move(terminal));
}

}  // namespace platform
