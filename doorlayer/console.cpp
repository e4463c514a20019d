// The console: output to the caller and the local window, and the merged key input with the
// waiting duties.
#include "doorlayer/console.h"

#include <array>
#include <streambuf>
#include <string>

#include "doorlayer/callerkeys.h"
#include "doorlayer/door.h"
#include "doorlayer/keywait.h"
#include "doorlayer/localscreen.h"
#include "doorlayer/numbers.h"
#include "platform/screen/textscreen.h"

namespace door {

namespace {

// Colour sequences sent to the caller. Colours 0 to 7 use the "0;" form, which resets the
// caller's attributes (bright off, background back to the terminal's default); 8 to 15 use "1;",
// which keeps the background.
constexpr std::array<std::string_view, 16> kForeSequences = {
    "\x1b[0;30m", "\x1b[0;34m", "\x1b[0;32m", "\x1b[0;36m", "\x1b[0;31m", "\x1b[0;35m",
    "\x1b[0;33m", "\x1b[0;37m", "\x1b[1;30m", "\x1b[1;34m", "\x1b[1;32m", "\x1b[1;36m",
    "\x1b[1;31m", "\x1b[1;35m", "\x1b[1;33m", "\x1b[1;37m",
};
constexpr std::array<std::string_view, 8> kBackSequences = {
    "\x1b[40m", "\x1b[44m", "\x1b[42m", "\x1b[46m", "\x1b[41m", "\x1b[45m", "\x1b[43m", "\x1b[47m",
};

constexpr int kLinesPerPage = 23;

std::string_view Cut255(std::string_view text) {
  return text.substr(0, kTextLength);
}

bool Remote(const Door& door) {
  return !door.info.localMode;
}

// What goes to the caller, in the caller's terminal's terms: ANSI music only to a BBS
// terminal (another shows the notes as text, and its CSI M deletes lines), and the door's own
// black background to a terminal whose default may be light. A BBS terminal gets the bytes as
// they are.
void SendToCaller(Door& door, std::string_view text) {
  if (!Remote(door)) return;
  const platform::CallerTerminal& terminal = door.info.terminal;
  bool cutMusic = terminal.charset == platform::Charset::kUtf8 || !terminal.lowGlyphs;
  if (!cutMusic && !terminal.ownBackground) {
    door.link.Send(text);
    return;
  }
  std::string out(text);
  if (cutMusic) out = door.console.musicCut.Pass(out);
  if (terminal.ownBackground) out = door.console.blackBackground.Pass(out);
  door.link.Send(out);
}

// The local copy of output: bells dropped when the sysop asked for quiet, then through the
// ANSI interpreter while a screen file is shown, else as plain characters.
void ShowLocally(Door& door, std::string_view text) {
  std::string copy(text);
  if (door.info.quietLocal) std::erase(copy, static_cast<char>(kBell));
  if (door.console.localAnsi) {
    door.localAnsi.Put(door.pc, copy);
  } else {
    door.pc.screen.Write(copy);
  }
}

// The next command of a stacked line: the text up to its first ";", which is taken off.
std::string NextStackedCommand(ConsoleState& console) {
  std::string& rest = console.stackedCommands;
  size_t semi = rest.find(';');
  std::string command = rest.substr(0, semi);
  rest = semi == std::string::npos ? std::string() : rest.substr(semi + 1);
  return command;
}

// Typed characters that a line may hold as they are; every other code is stored as ".".
uint8_t FilterLineKey(uint8_t key) {
  if (key == kBackspace || key == kTab || key == kEnter) return key;
  if (key >= 32 && key <= 126) return key;
  return '.';
}

// Every character written to DoorOutput goes to PutText on its own; a line end as CR and LF.
class PutTextBuffer : public std::streambuf {
 public:
  explicit PutTextBuffer(Door& door) : door_(door) {}

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    char c = traits_type::to_char_type(ch);
    if (c == '\n') {
      PutText(door_, "\r");
      PutText(door_, "\n");
    } else {
      PutText(door_, std::string_view(&c, 1));
    }
    return ch;
  }

 private:
  Door& door_;
};

class DoorOutputStream : public std::ostream {
 public:
  explicit DoorOutputStream(Door& door) : std::ostream(nullptr), buffer_(door) { rdbuf(&buffer_); }

 private:
  PutTextBuffer buffer_;
};

}  // namespace

std::string ShownName(std::string_view name) {
  std::string shown(name);
  for (char& c : shown) {
    uint8_t code = static_cast<uint8_t>(c);
    if (code < 32 || code == 127) c = '.';
  }
  return shown;
}

void RemoteText(Door& door, std::string_view text) {
  SendToCaller(door, text);
}

void PutText(Door& door, std::string_view text) {
  text = Cut255(text);
  SendToCaller(door, text);
  ShowLocally(door, text);
}

void PutLine(Door& door, std::string_view text) {
  std::string line(Cut255(text));
  line += "\r\n";
  SendToCaller(door, line);
  ShowLocally(door, line);
  if (++door.console.lineCount == kLinesPerPage + 1) {
    door.console.lineCount = 1;
    if (door.console.pagePauseOn) PagePause(door);
  }
}

// The caller keeps "<More>" under the cursor, to be overwritten; the local screen wipes it.
void PagePause(Door& door) {
  PutText(door, "<More>");
  GetKey(door);
  PutText(door, "\b\b\b\b\b\b");
  LocalText(door, "      \b\b\b\b\b\b");
}

void SetForeColor(Door& door, int colour) {
  if (!door.info.ansiOn) return;
  door.console.localForeColor = static_cast<uint8_t>(colour);
  // Only the text colour changes locally: a background that a screen file set stays.
  if (door.info.localColor) {
    platform::TextScreen& screen = door.pc.screen;
    screen.SetTextAttr(static_cast<uint8_t>((screen.TextAttr() & 0x70) | (colour & 0x0F)));
  }
  if (!Remote(door)) return;
  if (colour >= 0 && colour < static_cast<int>(kForeSequences.size())) {
    SendToCaller(door, kForeSequences[colour]);
  }
}

void SetBackColor(Door& door, int colour) {
  if (!door.info.ansiOn) return;
  if (colour > 8) colour -= 8;
  door.console.localBackColor = static_cast<uint8_t>(colour);
  // Only the background changes locally (8 has no entry and shows as black); the text colour and
  // its blink stay.
  if (door.info.localColor) {
    platform::TextScreen& screen = door.pc.screen;
    screen.SetTextAttr(static_cast<uint8_t>((screen.TextAttr() & 0x8F) | ((colour & 0x07) << 4)));
  }
  if (!Remote(door)) return;
  if (colour >= 0 && colour < static_cast<int>(kBackSequences.size())) {
    SendToCaller(door, kBackSequences[colour]);
  }
}

void CursorTo(Door& door, int column, int row) {
  door.pc.screen.WindowGoto(column, row);
  SendToCaller(door, "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "f");
}

void ClearDisplay(Door& door) {
  // FF clears a code-page-437 terminal's screen; terminals of the xterm family take it for a
  // line feed, so an ANSI caller also gets the cursor homed and the screen cleared.
  SendToCaller(door, door.info.ansiOn ? std::string_view("\f\x1b[H\x1b[2J") : "\f");
  door.pc.screen.ClearWindow();
  door.console.lineCount = 1;
}

std::ostream& DoorOutput(Door& door) {
  if (!door.output) door.output = std::make_unique<DoorOutputStream>(door);
  return *door.output;
}

uint8_t GetKey(Door& door) {
  ConsoleState& console = door.console;
  console.lineCount = 1;
  for (;;) {
    uint8_t key = 0;
    if (console.pendingKey != 0) {
      key = console.pendingKey;
      console.pendingKey = 0;
    } else {
      uint8_t raw = WaitRawKey(door);
      if (raw == kCtrlN) raw = kCtrlA;
      // Today's terminals send DEL for their Backspace key.
      if (raw == kDelete && console.lastKeyRemote) raw = kBackspace;
      Pause(door, 20);  // every key costs a pause
      CallerKeyDecoder decoder;
      CallerKeyDecoder::Result read = decoder.Feed(raw);
      while (read.status == CallerKeyDecoder::Status::kNeedMore) {
        const bool waited = decoder.RestWaitMs() == CallerKeyDecoder::kNoLimit;
        read = waited || KeyReady(door) ? decoder.Feed(WaitRawKey(door)) : decoder.Expire();
      }
      if (read.status == CallerKeyDecoder::Status::kKey) key = read.key;
      console.pendingKey = read.next;
    }
    if (key != 0 && key != kCtrlA) return key;
  }
}

std::string GetLine(Door& door) {
  ConsoleState& console = door.console;
  console.lineCount = 1;
  std::string line = NextStackedCommand(console);
  if (!line.empty()) {
    PutText(door, line);
  } else {
    for (;;) {
      uint8_t key = FilterLineKey(GetKey(door));
      if (key == kEnter) break;
      if (key == kBackspace) {
        if (!line.empty()) {
          line.pop_back();
          PutText(door, "\b \b");
        }
        continue;
      }
      char c = static_cast<char>(key);
      if (line.size() < kTextLength) line.push_back(c);
      PutText(door, std::string_view(&c, 1));
    }
    if (console.stackingOn && line.find(';') != std::string::npos) {
      console.stackedCommands = line;
      line = NextStackedCommand(console);
    }
  }
  PutLine(door, "");
  return line;
}

int16_t GetNumber(Door& door) {
  return static_cast<int16_t>(static_cast<uint16_t>(TextToNumber(GetLine(door)) & 0xFFFF));
}

}  // namespace door
