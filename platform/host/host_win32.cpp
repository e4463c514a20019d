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

class HostPc : public HostMachine {
 public:
  explicit HostPc(std::unique_ptr<Terminal> t) : HostMachine(std::move(t)) {}

 protected:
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
