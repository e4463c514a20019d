// SIGHUP and SIGTERM as a lost carrier: the handler only sets a flag, which interrupts the
// machine's wait (its poll returns with EINTR) and is read by the door's key wait, and writes a
// byte to the wake-up pipe, which ends a wait that had not begun to block yet when it came. The
// terminal's own hang-up is kept apart, so that the signal which may follow it is taken as the
// first and not as the one that ends the program at once.
#include "platform/face/hangup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/heldfd.h"

namespace platform {

namespace {

constexpr int kSignals[] = {SIGHUP, SIGTERM};
volatile sig_atomic_t g_hangup = 0;
bool g_terminalHungUp = false;  // set on the main line only, never by a handler
struct sigaction g_previous[2]{};
int g_wake[2] = {-1, -1};  // the wake-up pipe: reading end, writing end

// The first signal is recorded; the next one goes where it went before it was caught (the
// terminal's restore, or the default action).
void OnHangup(int sig) {
  if (!g_hangup) {
    g_hangup = 1;
    const int saved = errno;
    if (g_wake[1] >= 0) WriteFully(g_wake[1], "!", 1);
    errno = saved;
    return;
  }
  int i = sig == kSignals[0] ? 0 : 1;
  sigaction(sig, &g_previous[i], nullptr);
  raise(sig);
}

}  // namespace

void CatchHangupSignals() {
  if (g_wake[0] < 0 && pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) g_wake[0] = g_wake[1] = -1;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnHangup;  // no SA_RESTART: a blocked wait returns at once
  for (int i = 0; i < 2; ++i) {
    if (sigaction(kSignals[i], nullptr, &g_previous[i]) != 0) continue;
    if (g_previous[i].sa_handler == SIG_IGN) continue;  // started to ignore it (nohup): stays so
    sigaction(kSignals[i], &action, nullptr);
  }
}

int HangupWakeDescriptor() {
  return g_wake[0];
}

bool HangupRequested() {
  return g_hangup != 0 || g_terminalHungUp;
}

void NoteTerminalHangup() {
  if (g_terminalHungUp) return;
  g_terminalHungUp = true;
  if (g_wake[1] >= 0) WriteFully(g_wake[1], "!", 1);
}

void RequestHangup() {
  g_hangup = 1;
}

void ClearHangup() {
  g_hangup = 0;
  g_terminalHungUp = false;
}

}  // namespace platform
