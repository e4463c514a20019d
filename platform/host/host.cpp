// The host machine, the one place that wires every wing of the platform together: what both
// systems share, and the one wait over the primitives of platform/face/syswait.h.
#include "platform/host/host.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/face/clock.h"
#include "platform/dos/environment.h"
#include "platform/face/sysfiles.h"
#include "platform/face/syssignals.h"
#include "platform/face/syssockets.h"
#include "platform/face/syswait.h"
#include "platform/face/handles.h"
#include "platform/face/hangup.h"
#include "platform/line/binding.h"
#include "platform/line/fdline.h"
#include "platform/line/netline.h"
#include "platform/line/rloginline.h"
#include "platform/line/terminalfinder.h"
#include "platform/line/ttyline.h"
#include "platform/monitor/monitorport.h"
#include "platform/pc.h"

namespace platform {

LineEnds LineEnds::Both(int number, bool owned) {
  LineEnds ends;
  // A socket or serial device carries both directions on one number, so an owner must close it
  // once, not once per end.
  ends.in = ends.out = number;
  ends.owned = owned;
  return ends;
}

Result<LineEnds, std::string> OpenOwnLine(const Binding& binding) {
  switch (binding.kind) {
    case Binding::Kind::kTcp: {
      NetResult net = ConnectTcp(binding.host, binding.port);
      if (!net) return Fail(net.error());
      return LineEnds::Both(*net, true);
    }
    case Binding::Kind::kListen: {
      NetResult net = ListenForOne(binding.host, binding.port);
      if (!net) return Fail(net.error());
      return LineEnds::Both(*net, true);
    }
    case Binding::Kind::kTty: {
      DeviceResult device = OpenSerialDevice(binding.path);
      if (!device) return Fail(device.error());
      return LineEnds::Both(*device, true);
    }
    default:
      return LineEnds{};
  }
}

namespace {

// The console is the sysop's where the system keeps a caller off it.
constexpr char kConsoleIsNoLine[] = "the console is the sysop's, not a caller's line";

// True when a caller's line may not be on handle fd: it is the sysop's console.
bool SysopsAlone(int fd) {
  return !CallerMayUseOwnTerminal() && IsControllingTerminal(fd);
}

// The handles that the binding names, checked as a caller's line.
Result<LineEnds, std::string> OpenEnds(const Binding& binding) {
  switch (binding.kind) {
    case Binding::Kind::kStdio: {
      const int in = StandardInputHandle();
      const int out = StandardOutputHandle();
      if (!HandleIsOpen(in)) return Fail(std::string("standard input is not open"));
      if (!HandleIsOpen(out)) return Fail(std::string("standard output is not open"));
      // An rlogin connection is a socket, whose ends tell where the caller came from.
      if (binding.rlogin && KindOfHandle(in) != HandleKind::kSocket)
        return Fail(std::string("standard input is not a socket"));
      if (binding.rlogin && KindOfHandle(out) != HandleKind::kSocket)
        return Fail(std::string("standard output is not a socket"));
      if (SysopsAlone(in) || SysopsAlone(out)) return Fail(std::string(kConsoleIsNoLine));
      LineEnds ends;
      ends.in = in;
      ends.out = out;
      return ends;
    }
    case Binding::Kind::kFd:
      if (!HandleIsOpen(binding.fd)) return Fail(sys::ErrnoReason(EBADF));
      if (SysopsAlone(binding.fd)) return Fail(std::string(kConsoleIsNoLine));
      return LineEnds::Both(binding.fd, false);
    case Binding::Kind::kTcp:
    case Binding::Kind::kListen:
    case Binding::Kind::kTty:
      return OpenOwnLine(binding);
    case Binding::Kind::kNone:
      break;
  }
  return LineEnds{};
}

}  // namespace

// A serial line gets its own line (raw mode, speed, carrier). A caller on the sysop's own
// terminal has it to himself: the local screen is not drawn and no keys are read there. The
// terminal is let go before the line takes it over, and as it has not been used yet, without a
// byte written to it.
Result<HostPc::OpenedLine, std::string> HostPc::OpenLine(const Binding& binding) {
  Result<LineEnds, std::string> found = OpenEnds(binding);
  if (!found) return Fail(found.error());
  const LineEnds& ends = *found;
  OpenedLine opened;
  if (ends.in < 0) return opened;
  if (terminal && (terminal->IsOn(ends.in) || terminal->IsOn(ends.out))) {
    opened.onOwnTerminal = true;
    display = nullptr;
    terminal.reset();
  }
  if (IsSerialDevice(ends.in)) {
    opened.line = std::make_unique<TtyLine>(ends.in, ends.out, ends.owned);
  } else {
    opened.line = std::make_unique<FdLine>(ends.in, ends.out, ends.owned);
  }
  if (binding.rlogin) opened.socket = ends.out;
  return opened;
}

std::string PortSettingName(int com) {
  return "DOOR_COM" + std::to_string(com);
}

Result<ChosenBinding, std::string> ChooseBinding(int com, const std::string& given,
                                                 const std::optional<Binding>& fallback) {
  ChosenBinding chosen;
  chosen.source = "/C";
  chosen.text = given;
  if (chosen.text.empty()) {
    chosen.source = PortSettingName(com);
    chosen.text = GetEnv(chosen.source).value_or("");
  }
  if (!chosen.text.empty()) {
    std::optional<Binding> parsed = ParseBinding(chosen.text);
    if (!parsed) return Fail(NotABindingText(chosen.source, chosen.text));
    chosen.binding = *parsed;
  } else {
    chosen.source = "the drop file";
    chosen.binding = fallback.value_or(Binding{});  // none named: standard input and output
    chosen.text = BindingText(chosen.binding);
  }
  return chosen;
}

HostPc::HostPc(std::unique_ptr<Terminal> t)
    : HostDevices(std::move(t)), Pc(HostClock(), hostKeyboard, silentSpeaker, terminal.get()) {
  screen.SetBellHook([this] {
    if (display != nullptr) display->Bell();
    if (monitor) monitor->Bell();
  });
}

Result<void, std::string> HostPc::ConnectLine(int com, const std::string& given,
                                              const std::optional<Binding>& fallback) {
  if (com < 1 || com > kComPorts) return {};  // no such port: nothing is on its line
  Result<ChosenBinding, std::string> chosen = ChooseBinding(com, given, fallback);
  if (!chosen) return Fail(chosen.error());
  const Binding& binding = chosen->binding;
  Result<OpenedLine, std::string> opened = OpenLine(binding);
  if (!opened) return Fail(chosen->source + ": \"" + chosen->text + "\": " + opened.error());
  NoteLineBound(com, chosen->text);
  if (!opened->line) {
    SetLine(com, nullptr);
    return {};
  }
  std::unique_ptr<Line> line = std::move(opened->line);
  telnetLines_[com - 1] = nullptr;
  rloginLines_[com - 1] = nullptr;
  if (binding.rlogin) {
    // The window's size is asked for once all before it (the handshake's answer) has gone to
    // the socket: urgent data follows what the system already holds to send.
    auto* socketLine = static_cast<FdLine*>(line.get());
    const int socket = opened->socket;
    auto rloginLine = std::make_unique<RloginLine>(std::move(line), clock, [socketLine, socket] {
      if (socketLine->OutputWaiting()) return false;
      sys::SendUrgent(socket, RloginLine::kWindowRequest);
      return true;
    });
    RloginEnds& ends = rloginEnds_[com - 1];
    ends = RloginEnds{};
    if (std::optional<sys::SocketEnd> peer = sys::PeerEnd(socket)) ends.peerAddress = peer->address;
    if (std::optional<sys::SocketEnd> local = sys::LocalEnd(socket)) {
      ends.localAddress = local->address;
      ends.localPort = local->port;
    }
    rloginLines_[com - 1] = rloginLine.get();
    line = std::move(rloginLine);
  }
  if (binding.telnet) {
    auto telnetLine = std::make_unique<TelnetLine>(std::move(line));
    telnetLines_[com - 1] = telnetLine.get();
    line = std::move(telnetLine);
  }
  auto caller = std::make_unique<CallerLine>(std::move(line), clock);
  if (binding.utf8) caller->UseUtf8();
  callerLines_[com - 1] = caller.get();
  onOwnTerminal_[com - 1] = opened->onOwnTerminal;
  forced_[com - 1] = binding.utf8    ? Charset::kUtf8
                     : binding.cp437 ? Charset::kCp437
                                     : Charset::kAuto;
  SetLine(com, std::move(caller));
  return {};
}

void HostPc::LetGoOfLines() {
  for (int com = 1; com <= kComPorts; ++com) {
    Line* line = LineOn(com);
    if (line != nullptr && onOwnTerminal_[com - 1] && line == callerLines_[com - 1] &&
        line->LastPut() != 0 && line->LastPut() != '\n' && line->Carrier()) {
      for (uint8_t byte : {'\r', '\n'}) {
        if (line->OutputRoom()) line->PutOutput(byte);
      }
      line->Flush();
    }
    callerLines_[com - 1] = nullptr;
    telnetLines_[com - 1] = nullptr;
    rloginLines_[com - 1] = nullptr;
    onOwnTerminal_[com - 1] = false;
  }
  Pc::LetGoOfLines();
}

CallerTerminal HostPc::FindCallerTerminal(int com, bool ansi, Charset forced,
                                               uint32_t bitsPerSecond) {
  if (com < 1 || com > kComPorts) return Pc::FindCallerTerminal(com, ansi, forced);
  CallerLine* line = callerLines_[com - 1];
  if (line == nullptr || LineOn(com) != line) return Pc::FindCallerTerminal(com, ansi, forced);
  if (forced_[com - 1] != Charset::kAuto) forced = forced_[com - 1];
  TerminalFinder finder(*line, telnetLines_[com - 1], clock, ansi, forced, bitsPerSecond);
  if (rloginLines_[com - 1] != nullptr) {
    // Nothing is asked of a caller whose handshake has not come: the line is gone.
    RloginLine* rlogin = RloginHandshakeOn(com);
    if (rlogin == nullptr) return Pc::FindCallerTerminal(com, ansi, forced);
    finder.UseRlogin(*rlogin);
  }
  for (int waitMs; (waitMs = finder.Step()) >= 0;) WaitForDevices(waitMs);
  return finder.Found();
}

RloginLine* HostPc::RloginHandshakeOn(int com) {
  if (com < 1 || com > kComPorts) return nullptr;
  RloginLine* rlogin = rloginLines_[com - 1];
  if (rlogin == nullptr || callerLines_[com - 1] == nullptr || LineOn(com) != callerLines_[com - 1])
    return nullptr;
  while (!rlogin->ReadHandshake() && rlogin->Carrier()) WaitForDevices(RloginLine::kHandshakeMs);
  if (!rlogin->Carrier()) return nullptr;
  LineOn(com)->Flush();  // the answer, and the question for the window's size
  return rlogin;
}

std::optional<RloginCaller> HostPc::RloginCallerOn(int com) {
  RloginLine* rlogin = RloginHandshakeOn(com);
  if (rlogin == nullptr || !rlogin->Handshake()) return std::nullopt;
  const RloginHandshake& said = *rlogin->Handshake();
  const RloginEnds& ends = rloginEnds_[com - 1];
  return RloginCaller{said.clientUser,  said.serverUser,   said.terminalType, said.speed,
                      ends.peerAddress, ends.localAddress, ends.localPort};
}

std::string HostPc::OfferMonitor(int node, std::function<NodeStatus()> status) {
  offeredNode_ = node;
  offeredStatus_ = std::move(status);
  return Offer(false);
}

std::string HostPc::Offer(bool again) {
  monitor.reset();
  MonitorPort::CloseHolder(holder_);
  std::string note;
  bool held = false;
  monitor = MonitorPort::Open(".", offeredNode_, screen, offeredStatus_, note, &held);
  if (held) holder_ = MonitorPort::ConnectToHolder(".", offeredNode_);
  // Told once, when the visit begins; a later offer that fails again is the same story.
  if (note.empty() || again) return "";
  if (holder_ >= 0) note += "; this node offers its own once that one has ended";
  if (display != nullptr) {
    screen.Write(note);
    screen.Write("\r\n");
  } else {
    WriteToStandardError(note);
  }
  return held ? note : "";
}

// The holder has ended, or let this node's connection go: the socket is offered again at once.
// Still held, it is held on to again only after a while, not at once.
void HostPc::HolderStirred() {
  if (!MonitorPort::HolderGone(holder_)) return;
  Offer(true);
  if (holder_ < 0) return;
  MonitorPort::CloseHolder(holder_);
  offerAgainAtMs_ = clock.Milliseconds() + kHoldAgainMs;
}

int HostPc::OfferAgainInMs() {
  if (offerAgainAtMs_ < 0) return -1;
  int64_t left = offerAgainAtMs_ - clock.Milliseconds();
  return static_cast<int>(left < 0 ? 0 : left);
}

void HostPc::OfferAgainWhenDue() {
  if (offerAgainAtMs_ < 0 || clock.Milliseconds() < offerAgainAtMs_) return;
  offerAgainAtMs_ = -1;
  Offer(true);
}

HostPc::~HostPc() {
  monitor.reset();
  MonitorPort::CloseHolder(holder_);
}

void HostPc::LetTerminalGo() {
  display = nullptr;
  terminal.reset();
}

bool HostPc::LineGiven(int com, const std::string& binding) const {
  return !binding.empty() || !GetEnv(PortSettingName(com)).value_or("").empty();
}

bool HostPc::ShellAtMonitor() {
  if (!monitor || !hostKeyboard.LastFromMonitor() || !monitor->StartShell()) return false;
  monitorOnly_ = true;
  while (monitor->ShellRunning() && !HangupRequested()) Block(1000);
  monitorOnly_ = false;
  return true;
}

void HostPc::WaitBegins() {
  if (!sys::WaitTellsEachEntry()) return;
  for (int com = 1; com <= kComPorts; ++com)
    if (Line* line = LineOn(com)) line->InputMayWait(false);
}

void HostPc::Block(int timeoutMs) {
  auto earlier = [&timeoutMs](int ms) {
    if (ms >= 0) timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
  };
  std::vector<sys::Waited> entries;
  // The terminal's keys: a descriptor to poll, or the console's input handle, signalled while
  // input events wait in it.
  intptr_t keys = -1;
  if (terminal && !monitorOnly_) {
    keys = terminal->InputDescriptor();
    if (keys < 0 && terminal->InputHandle() != nullptr)
      keys = reinterpret_cast<intptr_t>(terminal->InputHandle());
  }
  if (keys >= 0) {
    entries.push_back(sys::Waited{keys, true});
    earlier(terminal->EscapeWaitMs());
  }
  // A hang-up signal that came before the wait began still ends it.
  const intptr_t hangup = sys::HangupWake();
  const size_t hangupAt = entries.size();
  if (hangup >= 0) entries.push_back(sys::Waited{hangup, true});
  // Where each line's input entry is, to tell the line what the wait found there.
  std::array<size_t, kComPorts> inputAt;
  inputAt.fill(SIZE_MAX);
  for (int com = 1; com <= kComPorts && !monitorOnly_; ++com) {
    Line* line = LineOn(com);
    if (line == nullptr) continue;
    Line::WaitInterest want = line->Interest();
    earlier(want.wakeInMs);
    if (want.event != nullptr) {
      entries.push_back(sys::Waited{reinterpret_cast<intptr_t>(want.event), true});
      continue;
    }
    if (want.fd < 0 || !sys::WaitTellsEachEntry()) continue;
    if (want.input) inputAt[com - 1] = entries.size();
    if (want.outputFd >= 0 && want.outputFd != want.fd) {
      if (want.input) entries.push_back(sys::Waited{want.fd, true});
      if (want.output) entries.push_back(sys::Waited{want.outputFd, false, true});
      continue;
    }
    if (want.input || want.output)
      entries.push_back(sys::Waited{want.fd, want.input, want.output});
  }
  const int holderFd = HolderDescriptor();
  const size_t holderAt = entries.size();
  if (holderFd >= 0) entries.push_back(sys::Waited{holderFd, true});
  const int offerAgain = OfferAgainInMs();
  earlier(offerAgain);
  const size_t monitorAt = entries.size();
  if (monitor) monitor->Watch(entries);

  const sys::WaitEnd end = sys::WaitForAny(entries, timeoutMs);
  if (end == sys::WaitEnd::kFailed) return;
  const bool woken = end == sys::WaitEnd::kWoken;
  const bool returned = woken || end == sys::WaitEnd::kTimedOut;
  // A line reads only where the wait found input, its end or an error; after a time-out or a
  // signal none of them reads.
  for (int com = 1; woken && com <= kComPorts; ++com) {
    size_t at = inputAt[com - 1];
    if (at != SIZE_MAX && entries[at].readable) LineOn(com)->InputMayWait(true);
  }
  if (woken && hangup >= 0 && entries[hangupAt].readable) sys::TakeHangupWake();
  if (woken && keys >= 0 && entries[0].readable) {
    terminal->Readable();
    if (entries[0].broken) terminal->HungUp();
  } else if (returned && keys >= 0) {
    terminal->Quiet();
  }
  if (woken && monitor) monitor->Service(entries.data() + monitorAt, entries.size() - monitorAt);
  if (woken && holderFd >= 0 && entries[holderAt].readable) HolderStirred();
  if (returned && offerAgain >= 0) OfferAgainWhenDue();
}

std::unique_ptr<Pc> MakeHostPc(std::unique_ptr<Terminal> terminal) {
  sys::PutBackOnEndingSignals();
  return std::make_unique<HostPc>(std::move(terminal));
}

std::unique_ptr<Pc> MakeHostPc() {
  return MakeHostPc(Terminal::Open());
}

}  // namespace platform
