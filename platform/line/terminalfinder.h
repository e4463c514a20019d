// Finding out, once at start-up, what the caller's terminal is: on a telnet line what the client
// tells (its terminal's names, its window's size, the character set it agrees to), on an rlogin
// line what its handshake and window message tell (the terminal's name and size), and for an
// ANSI caller whose character set that leaves open, the cursor probe's answer (callerline.h).
//
// The client is given kTelnetMs for its answers. The probe goes out as soon as CHARSET is
// refused or turned down, or kCharsetMs after the start while its answer is still to come, and
// waits CallerLine::ProbeMs (longer on a slow line) for the report; a client that answers CHARSET with UTF-8 or code
// page 437 in time is not probed, and one whose answer comes after the probe but before the
// report is taken at its word. A telnet
// option the client has not said a word about by the time the cursor report comes is given up:
// the client ignores it (a client that agreed to it earlier, with the BBS, answers nothing). A
// client that refuses everything at once therefore waits for no bound of the telnet's, and one
// that never answers at all costs at most kTelnetMs, or kCharsetMs and the probe's bound. A
// forced character set costs nothing: the telnet's answers are not waited for.
#pragma once
#include <cstdint>
#include <optional>

#include "platform/face/callerterminal.h"
#include "platform/face/clock.h"
#include "platform/line/callerline.h"
#include "platform/line/rloginline.h"
#include "platform/line/telnet.h"

namespace platform {

class TerminalFinder {
 public:
  // The longest that finding out may hold up the first screen on a telnet line, a little under
  // half a second whatever the client and its terminal do: kCharsetMs and the probe's bound fit
  // in it.
  static constexpr int kTelnetMs = 480;
  static constexpr int kCharsetMs = 80;

  // telnet is the telnet layer under line, or null; forced a character set named by the sysop
  // (kAuto: none), which asks neither CHARSET nor the probe; bitsPerSecond the line's speed as
  // the BBS tells it (0: not known), which the probe's waits allow for.
  TerminalFinder(CallerLine& line, TelnetLine* telnet, Clock& clock, bool ansi, Charset forced,
                 uint32_t bitsPerSecond = 0);

  // The line is an rlogin line whose handshake has been read: its terminal type is the
  // terminal's name, and its window message is waited for as a telnet client's window size is.
  void UseRlogin(const RloginLine& rlogin) { rlogin_ = &rlogin; }

  // Takes what has arrived and goes on: the milliseconds to wait for more (in the machine's
  // wait, which flushes the line), or -1 when it is over; then the line serves the caller in
  // the character set found.
  int Step();
  const CallerTerminal& Found() const { return found_; }

 private:
  bool CharsetDecided(int64_t now);
  bool TelnetDone(int64_t now) const;
  void Finish();

  CallerLine& line_;
  TelnetLine* telnet_;
  const RloginLine* rlogin_ = nullptr;
  Clock& clock_;
  bool ansi_;
  Charset forced_;
  bool started_ = false, charsetDecided_ = false;
  int64_t startMs_ = 0;
  std::optional<int64_t> probeSentMs_;
  std::optional<int> reportedColumn_;
  CallerTerminal found_;
};

}  // namespace platform
