// The machine's one wait on Windows: one WaitForMultipleObjects over the handles it is given.
#include <windows.h>

#include "platform/face/syswait.h"
#include "platform/win32/console.h"

namespace platform::sys {

bool WaitTellsEachEntry() {
  return false;
}

WaitEnd WaitForAny(std::vector<Waited>& entries, int timeoutMs) {
  std::vector<HANDLE> handles;
  for (const Waited& entry : entries) handles.push_back(reinterpret_cast<HANDLE>(entry.handle));
  // The wait takes at most 64 handles; the door has at most seven (the console, the hang-up,
  // four lines, the monitor's few), so the cut never loses one in practice.
  if (handles.size() > MAXIMUM_WAIT_OBJECTS) handles.resize(MAXIMUM_WAIT_OBJECTS);
  DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
  if (handles.empty()) {
    ::Sleep(wait);
  } else {
    ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, wait);
  }
  for (Waited& entry : entries) entry.readable = entry.writable = true;
  return WaitEnd::kWoken;
}

intptr_t HangupWake() {
  void* event = HangupEvent();
  return event == nullptr ? -1 : reinterpret_cast<intptr_t>(event);
}

// The hang-up's event stays set: every wait after the hang-up ends at once, as the door is
// ending.
void TakeHangupWake() {}

}  // namespace platform::sys
