// SIGHUP and SIGTERM as a lost carrier: the handler only sets a flag, which interrupts the
// machine's wait (its poll returns with EINTR) and is read by the door's key wait.
#include "platform/hangup.h"

#include <signal.h>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGHUP, SIGTERM};
volatile sig_atomic_t g_hangup = 0;
struct sigaction g_previous[2]{};

// The first signal is recorded; the next one goes where it went before it was caught (the
// terminal's restore, or the default action).
void OnHangup(int sig) {
  if (!g_hangup) {
    g_hangup = 1;
    return;
  }
  int i = sig == kSignals[0] ? 0 : 1;
  sigaction(sig, &g_previous[i], nullptr);
  raise(sig);
}

}  // namespace

void CatchHangupSignals() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnHangup;  // no SA_RESTART: a blocked wait returns at once
  for (int i = 0; i < 2; ++i) {
    if (sigaction(kSignals[i], nullptr, &g_previous[i]) != 0) continue;
    if (g_previous[i].sa_handler == SIG_IGN) continue;  // started to ignore it (nohup): stays so
    sigaction(kSignals[i], &action, nullptr);
  }
}

bool HangupRequested() {
  return g_hangup != 0;
}

void RequestHangup() {
  g_hangup = 1;
}

void ClearHangup() {
  g_hangup = 0;
}

}  // namespace platform
