// The caller's terminal found out at start-up: the telnet client's word and the cursor probe.
#include "platform/line/terminalfinder.h"

#include <algorithm>

#include "platform/ascii.h"

namespace platform {

TerminalFinder::TerminalFinder(CallerLine& line, TelnetLine* telnet, Clock& clock, bool ansi,
                               Charset forced, uint32_t bitsPerSecond)
    : line_(line), telnet_(telnet), clock_(clock), ansi_(ansi), forced_(forced) {
  line_.ExpectSpeed(bitsPerSecond);
}

int TerminalFinder::Step() {
  int64_t now = clock_.Milliseconds();
  if (!started_) {
    started_ = true;
    startMs_ = now;
    if (telnet_ != nullptr && forced_ == Charset::kAuto) telnet_->AskCharset();
  }
  line_.Pump();
  if (std::optional<int> column = line_.TakeReportedColumn()) reportedColumn_ = column;
  if (!charsetDecided_) charsetDecided_ = CharsetDecided(now);
  if (!line_.Carrier() || (charsetDecided_ && TelnetDone(now))) {
    Finish();
    return -1;
  }
  // The next moment something is due: the telnet's bound, the probe's sending or its bound.
  int64_t next = telnet_ != nullptr || rlogin_ != nullptr ? startMs_ + kTelnetMs
                                                         : now + line_.ProbeMs();
  if (!charsetDecided_) {
    next = probeSentMs_ ? std::min(next, *probeSentMs_ + line_.ProbeMs())
                        : std::min(next, startMs_ + kCharsetMs);
  }
  return static_cast<int>(std::max<int64_t>(next - now, 1));
}

// The sysop's word, then the client's CHARSET answer, then the cursor report; a caller without
// ANSI is not probed.
bool TerminalFinder::CharsetDecided(int64_t now) {
  if (forced_ != Charset::kAuto) {
    found_.charset = forced_;
    found_.how = "forced";
    return true;
  }
  using Progress = TelnetLine::Progress;
  if (telnet_ != nullptr && telnet_->AgreedCharset()) {
    found_.charset = *telnet_->AgreedCharset();
    found_.how = "telnet";
    return true;
  }
  bool charsetOpen = telnet_ != nullptr &&
                     telnet_->Answered(TelnetLine::kCharset) != Progress::kDone &&
                     now < startMs_ + kTelnetMs;
  if (!ansi_) {
    if (charsetOpen) return false;
    found_.how = "no ANSI";
    return true;
  }
  if (reportedColumn_) {
    found_.charset = CharsetFromReport(reportedColumn_);
    found_.lowGlyphs = LowGlyphsFromReport(reportedColumn_);
    found_.how = "probed";
    return true;
  }
  if (!probeSentMs_) {
    if (charsetOpen && now < startMs_ + kCharsetMs) return false;
    line_.SendProbe();
    probeSentMs_ = now;
    return false;
  }
  if (now < *probeSentMs_ + line_.ProbeMs()) return false;
  found_.how = "no report";
  return true;
}

// Every option asked for answered, or the bound passed; once the cursor report has come, an
// option not spoken of is not waited for. A character set that the sysop forced waits for
// nothing: the first screen goes out at once, and the terminal's name and size are what the
// client has told by then.
bool TerminalFinder::TelnetDone(int64_t now) const {
  if (forced_ != Charset::kAuto || now >= startMs_ + kTelnetMs) return true;
  if (rlogin_ != nullptr && !rlogin_->WindowTold() && !reportedColumn_) return false;
  if (telnet_ == nullptr) return true;
  using Progress = TelnetLine::Progress;
  for (uint8_t option : {TelnetLine::kTerminalType, TelnetLine::kWindowSize}) {
    Progress progress = telnet_->Answered(option);
    if (progress == Progress::kTalking) return false;
    if (progress == Progress::kWaiting && !reportedColumn_) return false;
  }
  return true;
}

void TerminalFinder::Finish() {
  if (probeSentMs_) line_.EraseProbe();
  if (telnet_ != nullptr) {
    if (!telnet_->TerminalNames().empty()) found_.name = telnet_->TerminalNames().front();
    found_.columns = telnet_->Columns();
    found_.rows = telnet_->Rows();
  }
  if (rlogin_ != nullptr) {
    const std::string& type = rlogin_->Handshake() ? rlogin_->Handshake()->terminalType : "";
    found_.name = UpperCase(type.substr(0, TelnetLine::kMaxNameLength));
    found_.columns = rlogin_->Columns();
    found_.rows = rlogin_->Rows();
  }
  bool utf8 = found_.charset == Charset::kUtf8;
  if (utf8) {
    line_.UseUtf8();
  } else if (!found_.lowGlyphs) {
    line_.UseStandIns();
  }
  found_.ownBackground = ansi_ && (utf8 || !found_.lowGlyphs);
}

}  // namespace platform
