// The local keyboard, the sysop's display and the speaker, as interfaces: the host builds them on
// the controlling terminal, tests on scripts and memory. The machine does the waiting for them.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

class TextScreen;

// The sysop's keyboard as the BIOS gave it: a character code, or 0 followed by the PC scan code
// of an extended key (ALT plus a letter, arrows, F1 to F10, Home, End, PgUp, PgDn, Ins, Del).
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // True when a code is waiting.
  virtual bool KeyReady() = 0;
  // The next code; 0 when none is waiting (callers test KeyReady first).
  virtual uint8_t TakeKey() = 0;
  // False when no key can ever come: a machine with no terminal to type on.
  virtual bool Present() const { return true; }
  // True when a keyboard has been there during the run, even if it has gone since (a monitor
  // that detached): a wait for its key then ends rather than the program.
  virtual bool WasPresent() const { return Present(); }
};

// The sysop's terminal, onto which the text screen is mirrored.
class Display {
 public:
  virtual ~Display() = default;
  // Draws the cells that changed since the last call, and the cursor.
  virtual void Render(const TextScreen& screen) = 0;
  // Sounds the terminal's bell.
  virtual void Bell() = 0;
  // Hands the terminal to another program in its normal mode, and takes it back (redrawing all).
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  // Puts the terminal back as it was found; called on every way out.
  virtual void PutBackAsFound() = 0;
  // The most text rows the terminal can show for a tall screen (50 where it has room, else 25).
  virtual int TallRows() = 0;
};

// The PC speaker.
class Speaker {
 public:
  virtual ~Speaker() = default;
  // Starts a tone of this frequency (Hz); it sounds until NoSound.
  virtual void Sound(int hz) = 0;
  virtual void NoSound() = 0;
};

// What a monitor's list tells of a node's visit.
struct NodeStatus {
  std::string caller;
  int minutesLeft = 0;
  std::string terminal;  // what the caller's terminal was found to be; empty for none
};

}  // namespace platform
