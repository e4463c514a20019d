// The hang-up on Windows: the console's control events (Ctrl-C, Ctrl-Break, the window closed,
// the user logged off, the system shutting down) taken as a lost carrier. Windows calls the
// handler on a thread of its own; it only sets a flag and an event, which ends the machine's
// wait, and the door ends through its own exit steps on its main thread. While a program that
// the door runs has the console, its breaks are its own (environment_win32.cpp puts a handler
// of its own before this one).
#include "platform/face/hangup.h"

#include <windows.h>

#include <atomic>

#include "platform/face/syssignals.h"
#include "platform/win32/console.h"

namespace platform {

namespace {

std::atomic<bool> g_hangup{false};
bool g_consoleGone = false;  // the console's reads failed; set on the main thread only
std::atomic<void (*)()> g_putBack{nullptr};
HANDLE g_event = nullptr;
bool g_installed = false;

void Record() {
  g_hangup = true;
  if (g_event != nullptr) ::SetEvent(g_event);
}

BOOL WINAPI OnConsoleEvent(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (!g_hangup.exchange(true)) {
        if (g_event != nullptr) ::SetEvent(g_event);
        return TRUE;
      }
      // A second break: the program ends at once, as it would without this handler, with the
      // console put back first.
      if (void (*putBack)() = g_putBack.load()) putBack();
      return FALSE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends as soon as this returns: the handler waits while the main thread
      // takes the hang-up path to its end, which ends this thread too. Windows itself ends the
      // process after a few seconds if that takes longer.
      Record();
      ::Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void CatchHangupSignals() {
  if (g_installed) return;
  if (g_event == nullptr) g_event = ::CreateEventW(nullptr, TRUE, g_hangup ? TRUE : FALSE, nullptr);
  g_installed = ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
}

bool HangupRequested() {
  return g_hangup || g_consoleGone;
}

// Kept apart from the control events, so that a break after it is still the first.
void NoteTerminalHangup() {
  g_consoleGone = true;
  if (g_event != nullptr) ::SetEvent(g_event);
}

void RequestHangup() {
  Record();
}

void ClearHangup() {
  g_hangup = false;
  g_consoleGone = false;
  if (g_event != nullptr) ::ResetEvent(g_event);
}

void* HangupEvent() {
  return g_event;
}

void SetConsolePutBack(void (*putBack)()) {
  g_putBack = putBack;
}

namespace sys {

void PutBackOnEndingSignals() {}

}  // namespace sys

}  // namespace platform
