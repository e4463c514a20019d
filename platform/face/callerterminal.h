// What the door found out about the caller's terminal at start-up: the character set it takes,
// and what a telnet client told of itself.
#pragma once
#include <string>

namespace platform {

enum class Charset { kAuto, kCp437, kUtf8 };

struct CallerTerminal {
  Charset charset = Charset::kCp437;
  // How the character set was chosen: "forced", "telnet" (the client agreed to it), "probed"
  // (the cursor report said), "no report" (the terminal did not answer in time), "no ANSI"
  // (nothing was asked), "" for no caller.
  std::string how;
  std::string name;  // the first terminal type a telnet client gave, empty for none
  int columns = 0;   // the window size a telnet client gave, 0 for unknown
  int rows = 0;
  // The terminal draws code page 437's glyphs for the codes 01h to 1Fh (the card suits among
  // them), as a BBS terminal does. False for a byte-per-character terminal that the probe
  // showed to take them for controls: it gets printable stand-ins, and never the ENQ (05h) it
  // would answer. Only the probe says false; the sysop's word and the telnet client's keep it.
  bool lowGlyphs = true;
  // The terminal's own default background may be light (an xterm-family terminal, or one
  // that is no BBS terminal): every reset of the colours and every clear is given the door's
  // black, so that no cell stays in the terminal's default. False for a BBS terminal, whose
  // default is the PC's black, and for a caller without ANSI, who gets no colours at all.
  bool ownBackground = false;
};

// "UTF-8" or "CP437".
inline std::string CharsetName(Charset charset) {
  return charset == Charset::kUtf8 ? "UTF-8" : "CP437";
}

// The most of a terminal's name shown: the system information's line stays within 80 columns
// with the longest of the rest ("    Terminal: CP437 (no report), NAME, 65535x65535").
constexpr size_t kShownTerminalName = 32;

// One line for the sysop: "UTF-8 (probed)", "CP437 (no report), ANSI, 100x30". The name is the
// client's, so its control codes are shown as ".", and a long one is cut.
inline std::string TerminalText(const CallerTerminal& found) {
  std::string text = CharsetName(found.charset);
  if (!found.how.empty()) text += " (" + found.how + ")";
  if (!found.name.empty()) {
    std::string name = found.name.substr(0, kShownTerminalName);
    for (char& c : name) {
      if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) >= 127) c = '.';
    }
    text += ", " + name;
  }
  if (found.columns > 0 && found.rows > 0) {
    text += ", " + std::to_string(found.columns) + "x" + std::to_string(found.rows);
  }
  return text;
}

}  // namespace platform
