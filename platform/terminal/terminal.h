// The terminal wing: the sysop's terminal as the machine's keyboard and display (devices.h), and
// the decoder of its key sequences. It uses the face, the screen wing (renderer, code page 437)
// and the seam; system headers only in its .cpp files.
//
// The host's controlling terminal as the sysop's keyboard and display. From its first use (the
// first render, bell or key read) while the program runs, the terminal is in raw mode (no echo,
// no line editing, no signals from keys: CTRL-C and CTRL-Z are keys) on its alternate screen,
// where the text screen is mirrored. Until then not a byte is written to it and its mode is
// untouched, so that a terminal found to be the caller's can be let go unseen. It is put back
// as it was found on every way out: PutBackAsFound, the destructor, the end of the program, and the
// signals that end it (see heldfd.h).
//
// On Windows it is the program's console (CONIN$ and CONOUT$, whatever the standard handles
// are): its input mode changed and a screen buffer of its own made active at the first use,
// the text screen written into it as console cells, keys read as console key events
// (consolekeys.h); the buffer, mode, size and cursor that were found come back on every way out,
// the contents with them, as the found buffer is never written while the door has the console.
#pragma once
#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "platform/face/devices.h"
#include "platform/screen/renderer.h"
#include "platform/terminal/keydecoder.h"

namespace platform {

class Terminal : public Keyboard, public Display {
 public:
  // Opens the controlling terminal (/dev/tty), to be taken over at its first use; null when
  // there is none.
  static std::unique_ptr<Terminal> Open();
  // POSIX: the same for this terminal descriptor (closed on destruction); null, with the
  // descriptor closed, when it is no terminal or another Terminal is alive (only one is taken at
  // a time). Windows: always null, as the console is no descriptor.
  static std::unique_ptr<Terminal> Adopt(int fd);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool KeyReady() override;
  uint8_t TakeKey() override;

  // For the machine's wait: the descriptor to watch for keys (-1 while the terminal is gone,
  // lent or handed back), the milliseconds until a pending ESC becomes the ESC key (-1 when none
  // is pending), and what to do when the descriptor woke the wait.
  int InputDescriptor() const;
  int EscapeWaitMs() const;
  void Readable();
  // The wait found the descriptor hung up or in error: what it still held has been read (by
  // Readable), and the terminal is gone, which is the host's hang-up (hangup.h).
  void HungUp();
  // POSIX: the wait found no key there: for a moment the looks for one that follow at once (the key
  // wait's pass, the wait's own look before it blocks) need not ask the terminal again; a key
  // typed meanwhile is seen a few milliseconds later, or by the next wait.
  void Quiet();
  static constexpr int kQuietMs = 5;
  // At most this many key codes wait to be read; a terminal that sends more is left to hold
  // them (and, past its own buffer, to hold back whoever types), so the door's memory stays
  // bounded.
  static constexpr size_t kMaxCodes = 4096;
  // Windows: the console's input handle, for the machine's wait (signalled while input events
  // wait to be read); null while the console is lent or handed back, and on POSIX.
  void* InputHandle() const;

  // True when descriptor fd is on this very terminal (the caller sits on the sysop's terminal);
  // on Windows, when handle fd is a console's.
  bool IsOn(int fd) const;

  // Writes bytes as they are (a monitor's frames), the terminal taken over first; on Windows
  // they are read into cells (framescreen.h) and written as the screen is.
  void Write(const std::string& bytes);
  // The terminal's columns and rows; 80 by 25 when it cannot tell.
  void Size(int& columns, int& rows) const;

  void Render(const TextScreen& screen) override;
  void Bell() override;
  void Suspend() override;
  void Resume() override;
  void PutBackAsFound() override;
  int TallRows() override;

 private:
  // What the terminal keeps of the console (terminal.cpp): the system's hold on it, the key
  // decoder, and the drawing of the screen in bytes or in cells.
  struct Parts;
  explicit Terminal(std::unique_ptr<Parts> parts);
  // Takes the terminal over at its first use; false while it is lent or handed back.
  bool Usable();
  // The machine's wait watches the console for keys: taken over, not lent, handed back or gone,
  // and the queue of keys not full.
  bool Watched() const;
  // Reads every key that can be read without blocking.
  void ReadAvailable();
  // Feeds the keys one read brings; end of file or an error means the terminal is gone.
  void ReadOnce(size_t atMost);
  // Nothing more is read from the terminal, and the host has hung up (hangup.h).
  void Gone();
  // Turns a pending ESC into the ESC key once its time-out has passed.
  void ExpireEscape(std::chrono::steady_clock::time_point now);
  void Take(const KeyDecoder::Result& result);
  void UpdateSize();
  // Writes the screen's changed cells into a cell console's buffer, and its cursor.
  void Draw(const TextScreen& screen);

  std::unique_ptr<Parts> parts_;
  bool started_ = false;    // taken over at its first use
  bool restored_ = false;   // handed back for good
  bool suspended_ = false;  // lent to another program
  std::deque<uint8_t> codes_;
};

}  // namespace platform
