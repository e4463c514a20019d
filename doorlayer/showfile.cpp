// Screen files, plain text or ANSI art, shown to the caller and on the local screen one
// character at a time, with a page prompt every 23 lines and the caller's pause and abort keys.
#include "doorlayer/showfile.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "doorlayer/console.h"
#include "doorlayer/door.h"
#include "doorlayer/keywait.h"
#include "platform/dos/files.h"
#include "platform/program.h"

namespace door {
namespace {

constexpr std::string_view kPagePrompt = "Continue,Stop,Non-stop ? ";
// One more than the prompt is long, so the next line starts over it.
constexpr int kPromptBackspaces = 26;
// A prompt comes after this many line feeds.
constexpr int kLinesPerPage = 23;
// The longest the listing waits for a line that takes nothing before it sends anyway (and the
// link's own wait decides whether the line is lost).
constexpr int64_t kRoomWaitMs = 30'000;
constexpr int kRoomWaitPassMs = 1000;

// The console switches the listing changes, put back however the listing ends.
class ConsoleSwitches {
 public:
  explicit ConsoleSwitches(Door& door)
      : door_(door), pagePauseOn_(door.console.pagePauseOn), localAnsi_(door.console.localAnsi) {
    // The listing keeps its own line count; the local copy is drawn as the caller sees it.
    door.console.pagePauseOn = false;
    door.console.localAnsi = true;
  }
  ~ConsoleSwitches() { PutBack(); }
  void PutBack() {
    door_.console.pagePauseOn = pagePauseOn_;
    door_.console.localAnsi = localAnsi_;
  }

 private:
  Door& door_;
  bool pagePauseOn_;
  bool localAnsi_;
};

// A screen file's bytes one at a time, read a piece at a time so that a file of any length is
// shown in constant memory. A Ctrl-Z ends the file: the record that ANSI screens often carry
// behind one stays hidden.
class ScreenFileBytes {
 public:
  platform::FileResult Open(const std::string& fileName) { return reader_.Open(fileName); }
  // The next byte; false at the end of the file or at its Ctrl-Z. A failed read is a run-time
  // error.
  bool Next(char& c) {
    if (ended_) return false;
    if (pos_ >= piece_.size()) {
      if (platform::FileResult read = reader_.Read(piece_, kPieceBytes); !read) {
        platform::RunError(read.error());
      }
      pos_ = 0;
      if (piece_.empty()) ended_ = true;
    }
    if (ended_ || piece_[pos_] == static_cast<char>(kCtrlZ)) {
      ended_ = true;
      return false;
    }
    c = piece_[pos_++];
    return true;
  }

 private:
  static constexpr size_t kPieceBytes = 4096;
  platform::FileReader reader_;
  std::string piece_;
  size_t pos_ = 0;
  bool ended_ = false;
};

// At every line's end the line is looked at, without waiting: a listing that the caller reads
// as fast as it goes out never waits, and the caller's keys would otherwise stay in the
// connection until it ends.
void LookAtTheLine(Door& door) {
  if (!door.info.localMode) door.pc.WaitForDevices(0);
}

// On a line that takes nothing now, the listing waits for room or for a key, so that the
// caller's pause or abort is seen while the line is stalled, and an abort drops what the door
// still holds: what follows the key is what the connection had already taken.
void WaitForRoomOrKey(Door& door) {
  if (door.info.localMode) return;
  const int64_t since = door.pc.clock.Milliseconds();
  while (!door.link.OutputRoom() && !KeyReady(door) && door.link.Carrier() &&
         door.pc.clock.Milliseconds() - since < kRoomWaitMs) {
    door.pc.WaitForInput(kRoomWaitPassMs);
  }
}

}  // namespace

void ShowFile(Door& door, const std::string& fileName) {
  ConsoleSwitches switches(door);

  ScreenFileBytes file;
  platform::FileResult opened = file.Open(fileName);
  if (platform::CodeOf(opened) == platform::kReadError) platform::RunError(opened.error());
  if (!opened) {
    PutLine(door, "File " + fileName + " missing - please inform sysop");
    return;
  }

  bool nonstop = false;
  bool stop = false;
  int lineNo = 1;
  uint8_t last = 0;
  uint8_t interruptKey = ' ';  // the last key read during the listing, kept between characters

  for (;;) {
    char next = 0;
    if (stop || !file.Next(next)) {
      switches.PutBack();
      SetForeColor(door, 7);
      return;
    }
    if (last == kLineFeed) {
      ++lineNo;
      LookAtTheLine(door);
    }
    if (lineNo == kLinesPerPage + 1 && !nonstop) {
      lineNo = 1;
      PutText(door, kPagePrompt);
      const uint8_t answer = GetKey(door);
      PutText(door, std::string(kPromptBackspaces, static_cast<char>(kBackspace)));
      door.pc.screen.ClearToEndOfLine();
      if (answer == 'S' || answer == 's') stop = true;
      if (answer == 'N' || answer == 'n') nonstop = true;
    }

    last = static_cast<uint8_t>(next);

    WaitForRoomOrKey(door);
    if (KeyReady(door)) interruptKey = GetKey(door);
    // Ctrl-S holds the listing until any key; that key becomes the interrupt key, so a second
    // Ctrl-S pauses again and a Ctrl-K or Ctrl-C resumes by aborting.
    if (interruptKey == kCtrlS) interruptKey = GetKey(door);
    if (interruptKey == kCtrlK || interruptKey == kCtrlC) {
      door.link.Purge();  // what is still waiting to go to the caller is dropped
      PutLine(door, "");
      return;  // the colour stays where the file left it
    }

    if (!stop) PutText(door, std::string_view(&next, 1));
  }
}

}  // namespace door
