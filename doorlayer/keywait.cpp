// The key wait: one pass after another over the carrier, the caller's line and the sysop's
// keyboard, with the status tick, blocking in the machine's wait between passes. The tick comes
// once a second while someone sees the local screen; on a node that nobody watches only when
// the caller's time loses a minute, the one moment at which the time limit can end the visit.
#include "doorlayer/keywait.h"

#include <algorithm>
#include <cstdint>

#include "doorlayer/door.h"
#include "doorlayer/callertime.h"
#include "doorlayer/startup.h"
#include "doorlayer/statusline.h"
#include "doorlayer/sysopkeys.h"
#include "platform/dos/dosconsole.h"
#include "platform/face/hangup.h"
#include "platform/scancodes.h"

namespace door {

namespace {

constexpr int kTickMs = 1000;
// The longest a wait blocks when nothing is due sooner: the inputs, a hang-up and the monitor
// end it by themselves, so this only bounds what a missed wake-up could cost.
constexpr int64_t kLongestWaitMs = 60'000;

bool Remote(const Door& door) {
  return !door.info.localMode;
}

}  // namespace

bool KeyReady(Door& door) {
  if (Remote(door) && (door.console.heldRemoteKey != 0 || door.link.CharReady())) return true;
  return door.pc.keyboard.KeyReady();
}

// The status tick is due on the first pass of every wait; then, while someone sees the local
// screen, once a second and at once when someone begins to (a monitor that attaches gets the
// row as it is now); with nobody watching, only when the minutes left have changed since the
// last tick, which the wait wakes for.
bool TickDue(Door& door, bool firstPass, bool seen, int64_t now) {
  if (firstPass) return true;
  if (seen) return !door.statusLine.seen || now - door.statusLine.lastTickMs >= kTickMs;
  return MinutesLeft(door) != door.statusLine.leftAtTick;
}

// One pass tests the carrier, takes a caller's character, then a local key (which wins, and
// whose extended codes are the sysop's hot keys and time arrows), then runs the status tick when
// it is due, and ends a visit whose caller has typed nothing for the inactivity limit. Between
// passes it blocks on the inputs until the next tick, the caller's next minute or that limit is
// due; a lost carrier, a hang-up and a monitor end the block by themselves.
uint8_t WaitRawKey(Door& door) {
  ConsoleState& console = door.console;
  platform::Keyboard& keyboard = door.pc.keyboard;
  console.lastKeyRemote = false;
  // With no caller, only the sysop's keyboard can answer: a machine without one ends here.
  if (!Remote(door)) platform::EndWithoutKeyboard(door.pc);
  bool firstPass = true;
  for (;;) {
    // A hang-up or termination signal from the host counts as a lost carrier, local or not.
    if (platform::HangupRequested() || (Remote(door) && !door.link.Carrier())) CarrierLost(door);

    uint8_t key = 0;
    bool fromRemote = false;
    bool tookNul = false;  // the caller's NUL is no key, but what follows it may be waiting
    if (Remote(door)) {
      if (console.heldRemoteKey != 0) {
        key = console.heldRemoteKey;
        console.heldRemoteKey = 0;
      } else if (door.link.CharReady()) {
        key = door.link.TakeChar();
        tookNul = key == 0;
      }
      fromRemote = key != 0;
    }
    bool tookKey = fromRemote;

    if (keyboard.KeyReady()) {
      tookKey = true;
      if (fromRemote) console.heldRemoteKey = key;
      fromRemote = false;
      key = keyboard.TakeKey();
      if (key == 0 && keyboard.KeyReady()) {
        key = keyboard.TakeKey();  // the scan code of an extended key
        if (HandleHotKey(door, key)) {
          key = 0;
        } else if (key == platform::scan::kUp) {
          door.time.timeAdjust += 2;
          key = 0;
        } else if (key == platform::scan::kDown) {
          door.time.timeAdjust -= 2;
          key = 0;
        }
      }
    }

    int64_t now = door.pc.clock.Milliseconds();
    // Any key of either side restarts the inactivity clock, a hot key once its action is done
    // (a chat or a shell is no idle caller).
    if (tookKey) door.time.lastKeyMs = now;
    const bool seen = door.pc.ScreenSeen();
    if (door.info.statusLineOn && TickDue(door, firstPass, seen, now)) {
      door.statusLine.lastTickMs = now;
      StatusTick(door);
      now = door.pc.clock.Milliseconds();
    }
    door.statusLine.seen = seen;
    firstPass = false;
    const int64_t idleDeadline = InactivityDeadline(door);
    if (key == 0 && idleDeadline >= 0 && now >= idleDeadline) InactivityTimeOut(door);

    if (key != 0) {
      console.lastKeyRemote = fromRemote;
      return key;
    }
    // Only a pass that found nothing waits: the next character may already be in the link's
    // buffer, where the machine's wait would not see it arrive.
    if (console.heldRemoteKey != 0 || tookNul) continue;

    int64_t timeout = kLongestWaitMs;
    if (door.info.statusLineOn && seen) {
      timeout = std::clamp<int64_t>(door.statusLine.lastTickMs + kTickMs - now, 0, kTickMs);
    } else if (door.info.statusLineOn) {
      timeout = MsToNextMinute(door);
    }
    // The inactivity limit is a deadline of the same wait, never a wake-up of its own before it.
    if (idleDeadline >= 0) timeout = std::min(timeout, idleDeadline - now);
    if (timeout > 0) door.pc.WaitForInput(static_cast<int>(timeout));
  }
}

}  // namespace door
