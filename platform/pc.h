// The platform layer: what DOS, the PC BIOS and the PC's hardware gave the original program,
// built on POSIX and on Windows. It is built in wings, a folder and a library each; scripts/check_layers.py
// checks what each may include, and nothing above the platform includes a system header.
//
// The face, this folder: what the layers above program against.
//   pc.h          the machine: clock, keyboard, text screen, display, speaker, exit steps, the
//                 lines of the COM ports, its one wait, and RunProgram; the host machine
//   program.h     exit-step chain, Halt, run-time errors
//   devices.h     keyboard, display and speaker interfaces; a node's status for a monitor
//   line.h        the line of a COM port: the far end that its UART and the FOSSIL drive
//   clock.h       date, time of day, milliseconds; DOOR_PAUSE_SCALE
//   hangup.h      the host's word that the line is gone
//   handles.h     what an inherited descriptor is
//   usage.h       --help and --version, as every program answers them
//   scancodes.h   the PC keyboard's scan codes
//   ascii.h       ASCII's upper case, the same in every locale
// The interface headers, program.h to handles.h, scancodes.h and ascii.h, include only the standard library
// and each other; the wings below the machine may use them.
// face/          the operating system's primitives, which the seams implement and the services are
//                built on; standard library only
//   sysfiles.h    DOS names on this system, stat, open, read, create, write all, sync, rename,
//                 delete, list; the lock file's lock
//   syssockets.h  resolve, socket, connect, listen, bound port, accept one
//   sysserial.h   a serial device: open, its carrier
//   sysmounts.h   real path, mount table, the programs running
//   syslog.h      bytes appended to a shared log in one piece
//   sysprograms.h another program run with the sysop's terminal handed over
//   sysconsole.h  the sysop's console: taken over and put back, its input, size, bytes or cells
//   syslocal.h    a connection to a program of this machine, and a server of one: its run
//                 directory, listening, accepting, the peer's check, the holder
//
// hw/            pure models of the PC's devices; uses the line and clock interfaces
//   iobus.h cpu.h pic8259.h uart8250.h uart_regs.h fossil.h fossil_abi.h, and serialhw.h: all
//   of them wired
// screen/        pure models of the sysop's screen; uses nothing
//   textscreen.h  the cells of video memory and the BIOS teletype operations over them
//   renderer.h    the cells as terminal output, only what changed
//   cp437.h       code page 437 glyphs as UTF-8
//   utf8.h        the one UTF-8 decoder, for the callers' and the sysop's terminals
//   escapes.h     the one tokenizer of escape sequences, whose tokens each reader acts on; ESC
//                 and ANSI's colours in the PC's order
// posix/         the operating system's seam; uses the face's interfaces that it implements
//                (clock, hangup, handles and the primitives of face/)
//   heldfd.h      descriptors' modes and flags put back on every way out
// win32/         the same seam on Windows, the one the build picks there
//   console.h     the hang-up's event and the console's way back, for the host
//   winsock.h     Winsock's start, handles as numbers, the system's error texts
//   winsys.h      texts in UTF-16, the system's errors as the C library's
// A service is written once over the primitives; only posix/ and win32/ hold one system's code.
// line/          the callers' lines; uses the face's interfaces, screen/, posix/
//   binding.h     how a COM port's line is bound on the host (DOOR_COM1 to DOOR_COM4)
//   fdline.h      a line over host descriptors (pipes, sockets)
//   ttyline.h     a line on a terminal device: raw mode, line speed, DCD
//   filterline.h  a line over another line: what telnet and UTF-8 share
//   telnet.h      the telnet protocol over a line
//   utf8line.h    UTF-8 for a caller, code page 437 for the door
//   netline.h     TCP connect, and the trial listener for one caller
// terminal/      the sysop's terminal; uses the face, screen/, posix/
//   terminal.h    the sysop's console as keyboard and display: the controlling terminal
//                 (raw mode, renderer, key decoding), or on Windows the console (cells)
//   keydecoder.h  terminal byte sequences to BIOS key codes
//   consolekeys.h consolecells.h framescreen.h
//                 the Windows console's key events as BIOS codes, the text screen as its
//                 cells, and mfmonitor's frames read back into cells
// dos/           DOS services; uses the face, posix/
//   files.h       DOS names found without regard to case, whole-file reads, atomic writes
//   textfile.h    reading rules for numbers, texts and lines of DOS text files
//   controlfile.h the door's control file: its keyword lines, keywords and words, read
//                 alike by the door and mfconfig
//   filelock.h    an exclusive lock on a lock file, for commits shared between nodes
//   nodenumbers.h a door server's node numbers, each held under a lock file of its own
//   dosconsole.h  DOS console input: one key, and a line read with echo
//   environment.h environment variables and running another program
//   logfile.h     whole lines appended to a log file that several programs share
// monitor/       a node's screen and keyboard for mfmonitor; uses the face's interfaces,
//                screen/, terminal/, posix/
//   monitorwire.h the messages between a node and mfmonitor, and where its socket lies
//   monitorport.h a node's monitor socket: its screen and keyboard offered to mfmonitor
//   monitorclient.h
//                 mfmonitor's side: which nodes have a socket, a connection to one
// host/          the host machine that wires it all; uses all of the platform
//
// The services (line/, terminal/, dos/, monitor/) include system headers in their .cpp files
// only; the seams and host/ anywhere. Above the platform: the face, dos/, screen/textscreen.h,
// screen/escapes.h;
// the serial drivers only clock.h, hw/uart_regs.h, hw/fossil_abi.h, hw/cpu.h and hw/iobus.h;
// mfmonitor also monitor/, terminal/, screen/cp437.h and screen/utf8.h.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/face/callerterminal.h"
#include "platform/face/clock.h"
#include "platform/face/devices.h"
#include "platform/hw/serialhw.h"
#include "platform/face/line.h"
#include "platform/program.h"
#include "platform/result.h"
#include "platform/screen/textscreen.h"

namespace platform {

class Pc {
 public:
  static constexpr int kComPorts = 4;

  Pc(Clock& clock, Keyboard& keyboard, Speaker& speaker, Display* display);
  // The host's and the tests' machines are Pcs that own their devices, deleted as a Pc.
  virtual ~Pc() = default;
  // The screen's bell hook refers to this machine, so it stays where it was made.
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  Clock& clock;
  Keyboard& keyboard;
  Speaker& speaker;
  Display* display;  // null when there is no sysop terminal
  TextScreen screen;
  ExitChain exitSteps;
  // Bus, CPU, interrupt controller, the four UARTs and the FOSSIL driver.
  SerialHardware hardware;

  // Whether someone sees the local screen now: the sysop's terminal, or a monitor attached to
  // the host. What only the local screen shows (the status row's time) need not be kept up to
  // date while nobody does, so that a node nobody watches sleeps.
  bool ScreenSeen() const { return display != nullptr || Watched(); }

  // Pauses for ms milliseconds, scaled by DOOR_PAUSE_SCALE, after flushing all output.
  void Delay(int ms);
  // Flushes buffered output: every COM port's line, then the screen's render.
  void Flush();
  // The machine's one wait: flushes, services the devices (due interrupts run), then blocks
  // until a key or a line's input may be waiting or the timeout has passed. Never spins;
  // callers loop on it.
  void WaitForInput(int timeoutMs);
  // The same wait for a driver waiting on its port: a waiting key does not end it.
  void WaitForDevices(int timeoutMs);

  // Attaches line to COM port com (1 to 4): to its UART and the FOSSIL; null detaches it.
  void SetLine(int com, std::unique_ptr<Line> line);
  // The line on COM port com, or null.
  Line* LineOn(int com) const;
  // Puts the caller's line on COM port com, as the host hands the caller over. The connection is
  // named by binding ("stdio", "fd:5", "tcp:127.0.0.1:4001,telnet", ...; see binding.h) when that
  // is not empty, else by the host's own setting for the port (DOOR_COM1 to DOOR_COM4), else by
  // fallback (what the drop file names), else it is standard input and output. The error is a
  // text for the sysop. A machine whose lines are attached directly (tests) keeps what it has.
  virtual Result<void, std::string> ConnectLine(int com, const std::string& binding,
                                                const std::optional<Binding>& fallback);
  // True when the sysop named COM port com's line: binding (the command line's) is not empty,
  // or the host's own setting for the port is given. Such a line is a caller's, whatever the
  // drop file says of where the caller is.
  virtual bool LineGiven(int com, const std::string& binding) const;
  // Finds out, once before the first screen, what the caller's terminal on COM port com takes:
  // the character set the line's binding or forced names, else for an ANSI caller the cursor
  // probe's answer (at most a short bound, longer on a line as slow as bitsPerSecond, 0 for not
  // known), else code page 437. The line serves the caller so from here on. A machine whose lines are attached directly (tests) keeps code page 437, or
  // what forced names.
  virtual CallerTerminal FindCallerTerminal(int com, bool ansi, Charset forced,
                                            uint32_t bitsPerSecond = 0);
  // Who the rlogin line on COM port com says its caller is, and where the connection came from;
  // none for a line that is not an rlogin line, or before its handshake (the host's machine
  // waits for it, at most the 10 s it is given, and gives none for a line gone by then).
  virtual std::optional<RloginCaller> RloginCallerOn(int com) {
    (void)com;
    return std::nullopt;
  }
  // The binding that ConnectLine put on COM port com, as written ("fd:5,telnet", "stdio"); empty
  // when it put none there.
  std::string LineBound(int com) const;
  // Sends what the lines still hold, waiting at most maxMs for slow ones; at the program's end.
  void DrainLines(int maxMs);
  // Detaches and ends every COM port's line, which puts each one's descriptors (a terminal's
  // mode among them) back as they were found; at the program's end, before it writes anything
  // to standard error, which may be the same terminal.
  virtual void LetGoOfLines();

  // Offers the local screen and the sysop's keyboard to a monitor (mfmonitor) on node's socket
  // in the door directory's run directory until the program ends; status tells a monitor's list
  // of the visit. A node that can offer none says why on the local screen (or, with none, on
  // standard error) and goes on without. Where another node of its number holds the socket, it
  // returns the same words for the log, and offers its own as soon as that node has ended. A
  // machine without a host (tests) offers none and says nothing.
  virtual std::string OfferMonitor(int node, std::function<NodeStatus()> status);
  // When the sysop's last key came from an attached monitor, the monitor runs the sysop's own
  // shell in its terminal, and this waits until it ends or the monitor goes: true then. False
  // when the key was the local keyboard's: the program is run here.
  virtual bool ShellAtMonitor();
  // The sysop's last key came from an attached monitor, not from the local keyboard.
  virtual bool KeyFromMonitor() const { return false; }
  // Lets the sysop's terminal go before anything is drawn there: no local screen is shown and no
  // key is read from it from here on (an attached monitor still sees and types). A machine
  // without a terminal (tests) has nothing to let go.
  virtual void LetTerminalGo() {}

 protected:
  // Shows the screen to whoever watches it besides the display (the host's monitor); at every
  // flush, after the display.
  virtual void MirrorScreen() {}
  // Someone besides the display watches the screen (a monitor is attached).
  virtual bool Watched() const { return false; }
  // A wait begins, before the devices take what has come: a host whose block tells each line
  // where it found input has the lines read nothing until then (Line::InputMayWait).
  virtual void WaitBegins() {}
  // Keeps the text of the binding that ConnectLine put on COM port com.
  void NoteLineBound(int com, std::string text);

  // Blocks until the keyboard or a line may have input, or timeoutMs has passed: the host
  // polls its descriptors, a test's machine moves its clock.
  virtual void Block(int timeoutMs) = 0;

 private:
  void Wait(int timeoutMs, bool endOnKey);

  std::array<std::unique_ptr<Line>, kComPorts> lines_;
  std::array<std::string, kComPorts> lineBound_;
};

// Runs a program's body and ends it as DOS did: catches Halt and run-time errors, runs the exit
// chain once, restores the sysop's terminal, writes the lines kept by ReportOnExit and a run-time
// error's line to standard error, and returns the exit code.
int RunProgram(Pc& pc, const std::function<void()>& body);

class Terminal;

// The host machine: the system clock, and keyboard and display on the controlling terminal when
// there is one (else no display and a keyboard that never has a key).
std::unique_ptr<Pc> MakeHostPc();
// The host machine on this terminal (none when null), for tests on a pseudo-terminal.
std::unique_ptr<Pc> MakeHostPc(std::unique_ptr<Terminal> terminal);

}  // namespace platform
