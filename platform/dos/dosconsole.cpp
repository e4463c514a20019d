#include "platform/dos/dosconsole.h"

#include <charconv>

#include "platform/face/hangup.h"
#include "platform/pc.h"

namespace platform {

namespace {

constexpr uint8_t kEscapeKey = 0x1B;

}  // namespace

void EndWithoutKeyboard(Pc& pc) {
  if (pc.keyboard.Present() || pc.keyboard.WasPresent()) return;
  WriteToStandardError("No terminal to type on, and no caller: no key can come. Ending.");
  Halt(kNoKeyboardExit);
}

uint8_t WaitKey(Pc& pc) {
  // Only the keyboard's code ends the wait; a caller's characters stay where they are, unread.
  pc.Flush();
  EndWithoutKeyboard(pc);
  while (!pc.keyboard.KeyReady()) {
    // The host ending the program (a hang-up or termination signal) ends this wait too: a
    // program whose terminal has gone must not wait for its key for ever.
    if (HangupRequested()) Halt(0);
    // The keyboard has gone (the monitor that was a node's only keyboard detached, before this
    // wait or during it): no key can come, and the wait ends as if the sysop had pressed ESC.
    if (!pc.keyboard.Present()) return kEscapeKey;
    pc.WaitForInput(1000);
  }
  return pc.keyboard.TakeKey();
}

namespace {

// Moves the cursor one cell back, to the end of the row above when at a row's start.
void StepBack(TextScreen& s) {
  if (s.CursorColumn() > s.WindowLeft()) {
    s.SetCursor(s.CursorColumn() - 1, s.CursorRow());
  } else if (s.CursorRow() > s.WindowTop()) {
    s.SetCursor(s.WindowRight(), s.CursorRow() - 1);
  }
}

void EraseLast(TextScreen& s) {
  StepBack(s);
  int col = s.CursorColumn(), row = s.CursorRow();
  s.Set(col, row, Cell{' ', s.TextAttr()});
}

}  // namespace

std::string ReadConsoleLine(Pc& pc, size_t maxLength) {
  std::string line;
  TextScreen& s = pc.screen;
  for (;;) {
    uint8_t key = WaitKey(pc);
    if (key == 0) {  // an extended key: its scan code is dropped
      WaitKey(pc);
      continue;
    }
    if (key == 13) break;
    if (key == 8) {
      if (!line.empty()) {
        line.pop_back();
        EraseLast(s);
      }
      continue;
    }
    if (key < 32 || line.size() >= maxLength) continue;
    line.push_back(static_cast<char>(key));
    s.WriteChar(key);
  }
  s.WriteChar('\r');
  s.WriteChar('\n');
  return line;
}

bool ReadConsoleNumber(Pc& pc, int16_t& value) {
  value = 0;
  for (;;) {
    std::string line = ReadConsoleLine(pc);
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;  // an empty line is passed over
    size_t end = line.find_first_of(" \t", start);
    std::string_view word = std::string_view(line).substr(start, end - start);
    if (word.size() > 1 && word[0] == '+' && word[1] >= '0' && word[1] <= '9')
      word.remove_prefix(1);
    int parsed = 0;
    auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), parsed);
    if (word.empty() || ec != std::errc() || ptr != word.data() + word.size() || parsed < -32768 ||
        parsed > 32767) {
      return false;
    }
    value = static_cast<int16_t>(parsed);
    return true;
  }
}

}  // namespace platform
