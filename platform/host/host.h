// The host machine: the sysop's keyboard over the terminal and a monitor, the silent speaker,
// the choice of a COM port's binding, and the machine itself, whose one wait (host.cpp) is the
// system's, over the primitives of platform/face/syswait.h.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/face/devices.h"
#include "platform/face/line.h"
#include "platform/line/callerline.h"
#include "platform/line/rloginline.h"
#include "platform/line/telnet.h"
#include "platform/monitor/monitorport.h"
#include "platform/pc.h"
#include "platform/terminal/terminal.h"

namespace platform {

// The sysop's keys from the terminal while there is one, and from an attached monitor: the
// terminal's first, and the scan code of an extended key from where its 0 came.
class HostKeyboard : public Keyboard {
 public:
  HostKeyboard(const std::unique_ptr<Terminal>& terminal,
               const std::unique_ptr<MonitorPort>& monitor)
      : terminal_(terminal), monitor_(monitor) {}
  bool KeyReady() override { return TerminalKey() || MonitorKey(); }
  uint8_t TakeKey() override {
    bool fromMonitor;
    if (scanPending_) {
      fromMonitor = lastFromMonitor_;
    } else if (TerminalKey()) {
      fromMonitor = false;
    } else if (MonitorKey()) {
      fromMonitor = true;
    } else {
      return 0;
    }
    uint8_t code = 0;
    if (fromMonitor && monitor_) code = monitor_->TakeKey();
    if (!fromMonitor && terminal_) code = terminal_->TakeKey();
    scanPending_ = !scanPending_ && code == 0;
    lastFromMonitor_ = fromMonitor;
    return code;
  }
  bool Present() const override {
    return terminal_ != nullptr || (monitor_ && monitor_->Attached());
  }
  bool WasPresent() const override {
    return terminal_ != nullptr || (monitor_ && monitor_->EverAttached());
  }
  // The last code read came from the monitor.
  bool LastFromMonitor() const { return lastFromMonitor_; }

 private:
  bool TerminalKey() const { return terminal_ && terminal_->KeyReady(); }
  bool MonitorKey() const { return monitor_ && monitor_->KeyReady(); }

  const std::unique_ptr<Terminal>& terminal_;
  const std::unique_ptr<MonitorPort>& monitor_;
  bool scanPending_ = false;  // a 0 was read: its scan code comes next
  bool lastFromMonitor_ = false;
};

// The host has no PC speaker: tones are silent. BEL characters still reach the sysop, as the
// terminal's bell, through the screen's bell hook.
class SilentSpeaker : public Speaker {
 public:
  void Sound(int) override {}
  void NoSound() override {}
};

// The binding that a COM port's line takes: the command line's (given), else the host's setting
// for the port (DOOR_COM1 to DOOR_COM4), else the drop file's (fallback), else standard input and
// output. source and text name where it came from and what it said, for the sysop's error; a
// text that names no binding is the error.
struct ChosenBinding {
  Binding binding;
  std::string source, text;
};
Result<ChosenBinding, std::string> ChooseBinding(int com, const std::string& given,
                                                 const std::optional<Binding>& fallback);
// The name of the host's setting for COM port com's binding: DOOR_COM1 to DOOR_COM4.
std::string PortSettingName(int com);

// The two ends of a caller's line as opened for a binding: descriptors on POSIX, handle numbers
// on Windows.
struct LineEnds {
  int in = -1, out = -1;  // -1: no line (none)
  bool owned = false;     // opened by the door, closed when the line ends

  static LineEnds Both(int number, bool owned);
};
// The line of a tcp:, listen: or tty: binding, which the door opens itself as each system does
// (ConnectTcp, ListenForOne, OpenSerialDevice); the other kinds are each system's own to check.
// The error says why there is no line where one was asked for.
Result<LineEnds, std::string> OpenOwnLine(const Binding& binding);

// The devices, made before the Pc that refers to them.
struct HostDevices {
  explicit HostDevices(std::unique_ptr<Terminal> t) : terminal(std::move(t)) {}
  std::unique_ptr<Terminal> terminal;
  std::unique_ptr<MonitorPort> monitor;
  HostKeyboard hostKeyboard{terminal, monitor};
  SilentSpeaker silentSpeaker;
};

// The host machine: the system clock, the sysop's terminal as keyboard and display, the callers'
// lines on the COM ports, a monitor as a second sysop's seat. A system's machine blocks in its
// one wait (Pc::Block).
class HostPc : protected HostDevices, public Pc {
 public:
  explicit HostPc(std::unique_ptr<Terminal> t);
  // The monitor port refers to the screen, which goes first.
  ~HostPc() override;

  // The binding given wins over DOOR_COMn, which wins over the standard input and output.
  Result<void, std::string> ConnectLine(int com, const std::string& given,
                                        const std::optional<Binding>& fallback) override;
  // The line's own option wins over the door's setting. The answers are waited for in the
  // machine's wait, so the sysop's keys and the monitor are served meanwhile.
  CallerTerminal FindCallerTerminal(int com, bool ansi, Charset forced,
                                    uint32_t bitsPerSecond) override;
  // An rlogin line's handshake is waited for in the machine's wait (at most its 10 s).
  std::optional<RloginCaller> RloginCallerOn(int com) override;
  // The node's monitor port (a socket in the run directory, a pipe on Windows) for the door
  // directory, the current directory.
  std::string OfferMonitor(int node, std::function<NodeStatus()> status) override;
  // While the monitor's shell runs, the wait watches the monitor alone, as the door does nothing
  // else while a shell of its own runs; a hang-up ends it early.
  bool ShellAtMonitor() override;
  // The command line's binding, or the port's DOOR_COMn.
  bool LineGiven(int com, const std::string& binding) const override;
  void LetTerminalGo() override;
  // A caller on the door's own terminal is left at the start of a line, so that what the
  // terminal shows next (the shell's prompt) does not follow the door's last words on theirs.
  void LetGoOfLines() override;
  bool KeyFromMonitor() const override {
    return monitor && monitor->Attached() && hostKeyboard.LastFromMonitor();
  }

 protected:
  // Where the block tells each line whether input is there, what the devices take before it
  // would only be a read that finds nothing.
  void WaitBegins() override;
  // One wait over the sysop's terminal, every line, the hang-up's wake and the monitor port,
  // ended early by the earliest time-out that the terminal (a pending ESC) or a line asks for. A
  // signal ends it too; the caller's loop decides whether to wait again.
  void Block(int timeoutMs) override;
  void MirrorScreen() override {
    if (monitor) monitor->Render();
  }
  // An attached monitor sees the screen: its status row ticks as the terminal's does.
  bool Watched() const override { return monitor && monitor->Attached(); }

  bool monitorOnly_ = false;  // the wait watches the monitor alone

  // POSIX: while another node of this number holds the socket, a connection to it that the wait
  // watches (-1 when none); when it closes, that node has ended.
  int HolderDescriptor() const { return holder_; }
  // The holder's connection has closed or brought something: offers the socket again.
  void HolderStirred();
  // POSIX: the milliseconds until the socket is to be asked for again (-1: not to be), and the
  // asking, for the wait to call when that time has come.
  int OfferAgainInMs();
  void OfferAgainWhenDue();
  // How long a node whose holder let its connection go waits before it holds on again: the
  // holder keeps only a few connections that say nothing, so many nodes of one number that
  // came back at once would push each other out in a loop.
  static constexpr int64_t kHoldAgainMs = 60000;

 private:
  // The line that binding names, before the telnet and UTF-8 layers that the binding asks
  // for: null when it names none (kNone); the error when it cannot be had.
  struct OpenedLine {
    std::unique_ptr<Line> line;
    bool onOwnTerminal = false;  // the line is the door's own controlling terminal
    int socket = -1;             // an rlogin line's socket, written to
  };
  Result<OpenedLine, std::string> OpenLine(const Binding& binding);

  // The caller's lines that ConnectLine made, and the character set their bindings name.
  std::array<CallerLine*, kComPorts> callerLines_{};
  std::array<TelnetLine*, kComPorts> telnetLines_{};  // their telnet layers, where they have one
  std::array<RloginLine*, kComPorts> rloginLines_{};  // and their rlogin layers
  // An rlogin line's connection: where it came from and the end it came in on, at its start.
  struct RloginEnds {
    std::string peerAddress, localAddress;
    int localPort = 0;
  };
  std::array<RloginEnds, kComPorts> rloginEnds_{};
  // Waits until COM port com's rlogin line has read its handshake or is gone; the line, or
  // null when there is no such line or it is gone.
  RloginLine* RloginHandshakeOn(int com);
  std::array<Charset, kComPorts> forced_{};
  std::array<bool, kComPorts> onOwnTerminal_{};
  // The monitor offered: the node and its list line, for offering it again.
  int offeredNode_ = 0;
  std::function<NodeStatus()> offeredStatus_;
  int holder_ = -1;
  int64_t offerAgainAtMs_ = -1;  // the machine's milliseconds; -1: not to be asked again
  // Offers the socket; a note when none could be had.
  std::string Offer(bool again);
};

}  // namespace platform
