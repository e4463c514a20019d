// The platform layer: what DOS, the PC BIOS and the PC's hardware gave the original program,
// built on POSIX. Map of the folder:
//
//   pc.h          the machine: clock, keyboard, text screen, display, speaker, exit steps, waits
//   clock.h       date, time of day, milliseconds; DOOR_PAUSE_SCALE
//   files.h       DOS names found without regard to case, whole-file reads, atomic writes
//   textfile.h    reading rules for numbers, texts and lines of DOS text files
//   program.h     exit-step chain, Halt, run-time errors, RunProgram
//   textscreen.h  the cells of video memory and the BIOS teletype operations over them
//   devices.h     keyboard, display and speaker interfaces
//   terminal.h    the host's controlling terminal: raw mode, renderer, key decoding
//   keydecoder.h  terminal byte sequences to BIOS key codes
//   cp437.h       code page 437 glyphs as UTF-8
//   environment.h environment variables and running another program
//   filelock.h    an exclusive lock on a lock file, for commits shared between nodes
//
// Nothing above this layer includes a system header.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/devices.h"
#include "platform/program.h"
#include "platform/textscreen.h"

namespace platform {

class Pc {
 public:
  Pc(Clock& clock, Keyboard& keyboard, Speaker& speaker, Display* display);
  // The host's machine is a Pc that also owns its devices, and is deleted as a Pc.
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

  // Pauses for ms milliseconds, scaled by DOOR_PAUSE_SCALE, after flushing all output.
  void Delay(int ms);
  // Flushes buffered output: every flush hook (the caller's line), then the screen's render.
  void Flush();
  // Flushes, then blocks until a key or other input is waiting or the timeout has passed.
  void WaitForInput(int timeoutMs);

  // Output buffers that must be flushed before every wait and pause.
  void AddFlushHook(std::function<void()> hook) { flushHooks_.push_back(std::move(hook)); }
  // Descriptors that wake a wait for input (the caller's connection).
  std::vector<int> inputFds;

 private:
  std::vector<std::function<void()>> flushHooks_;
};

// The host machine: the system clock, and keyboard and display on the controlling terminal when
// there is one (else no display and a keyboard that never has a key).
std::unique_ptr<Pc> MakeHostPc();

}  // namespace platform
