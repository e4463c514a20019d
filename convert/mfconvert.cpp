#include "convert/mfconvert.h"

#include <string>
#include <string_view>

#include "platform/dos/dosconsole.h"
#include "platform/dos/files.h"
#include "platform/dos/lockedfiles.h"
#include "platform/dos/textfile.h"
#include "platform/pc.h"
#include "platform/program.h"

namespace mfconvert {

namespace {

constexpr uint8_t kLightBlue = 9, kLightRed = 12, kWhite = 15;
constexpr char kSquare = static_cast<char>(254);

void Text(platform::Pc& pc, std::string_view text, uint8_t fore) {
  pc.screen.SetTextAttr(platform::MakeAttr(fore, 0));
  pc.screen.Write(text);
}
void LineEnd(platform::Pc& pc) { pc.screen.Write("\r\n"); }

// The line that says a file is left as it is, and why.
void SayAlreadyConverted(platform::Pc& pc) {
  Text(pc, std::string(1, kSquare), kLightBlue);
  Text(pc, " MOONFLIP.CFG is already in the v3.0 layout.  Nothing converted.", kWhite);
  LineEnd(pc);
  pc.Flush();
}

// The settings file as it is now, when it can be read and is in the present layout.
bool AlreadyConverted() {
  platform::ReadResult file = platform::ReadWholeFile("MOONFLIP.CFG");
  return file && InPresentLayout(file->bytes);
}

}  // namespace

bool InPresentLayout(std::string_view file) {
  // Lines and blanks as the door reads the file: CR LF, LF or CR ends a line, a Ctrl-Z ends the
  // text, and a number stands anywhere in its line, however long.
  platform::TextReader reader{std::string(file)};
  int numbers = 0;
  while (!reader.AtEnd()) {
    const std::string line = reader.ReadText(std::string::npos);
    if (platform::IsBlankLine(line)) continue;
    if (!platform::IsNumberLine(line) || ++numbers > 5) return false;
  }
  return numbers == 5;
}

std::optional<std::string> ConvertSettings(const std::string& oldFile, int16_t startingPoints) {
  platform::TextReader reader(oldFile);
  reader.ReadText(255);  // line 1: a text the new layout has no use for
  int32_t numbers[7] = {};
  for (int32_t& n : numbers) {
    if (!reader.ReadNumber(n) || n < -32768 || n > 32767) return std::nullopt;
  }
  // Lines 5 to 8 of the old file are championBonus, gamesPerDay, roundsPerGame, bonusCardCost.
  std::string out;
  for (int i = 3; i < 7; ++i) out += std::to_string(numbers[i]) + "\r\n";
  out += std::to_string(startingPoints) + "\r\n";
  return out;
}

void Run(platform::Pc& pc) {
  pc.screen.SetWindow(1, 1, platform::kColumns, pc.screen.Rows());
  pc.screen.SetTextAttr(platform::MakeAttr(7, 0));
  pc.screen.ClearWindow();
  // A file that is already converted is refused before anything is asked: converting it again
  // would take its numbers for the old ones and lose them, and the player table with them.
  if (AlreadyConverted()) {
    SayAlreadyConverted(pc);
    return;
  }
  constexpr std::string_view kPrompt = "Enter value for Player's Starting Points: ";
  int promptRow = pc.screen.CursorRow();
  Text(pc, kPrompt, kWhite);
  int16_t startingPoints = 0;
  while (!platform::ReadConsoleNumber(pc, startingPoints)) {
    // Not a whole number: the answer is asked again at the same place.
    for (int row = promptRow; row <= pc.screen.CursorRow(); ++row)
      for (int col = row == promptRow ? static_cast<int>(kPrompt.size()) + 1 : 1;
           col <= platform::kColumns; ++col)
        pc.screen.Set(col, row, platform::Cell{' ', platform::MakeAttr(7, 0)});
    pc.screen.SetCursor(static_cast<int>(kPrompt.size()) + 1, promptRow);
    pc.screen.SetTextAttr(platform::MakeAttr(kWhite, 0));
  }
  Text(pc, std::string(1, kSquare), kLightBlue);
  Text(pc, " Converting v2.3 configuration to v3.0. . .", kWhite);
  LineEnd(pc);

  if (!platform::FileExists("MOONFLIP.CFG")) {
    pc.speaker.Sound(800);
    pc.Delay(150);
    pc.speaker.Sound(600);
    pc.Delay(100);
    pc.speaker.NoSound();
    LineEnd(pc);
    Text(pc, std::string(1, kSquare) + " MOONFLIP.CFG ", kWhite);
    Text(pc, " missing!  Conversion aborted!", kLightRed);
    LineEnd(pc);
    pc.Flush();
    return;
  }

  {
    // The player file goes through the lock's record, so that the doors' next commits expect it
    // gone. The settings are no commit's: the door reads them at start-up, unlocked.
    platform::LockedFiles lock(platform::kDataLockFile);
    platform::ReadResult old = platform::ReadWholeFile("MOONFLIP.CFG");
    if (!old) platform::RunError(old.error());
    // Another run may have converted it while this one asked.
    if (InPresentLayout(old->bytes)) {
      SayAlreadyConverted(pc);
      return;
    }
    std::optional<std::string> converted = ConvertSettings(old->bytes, startingPoints);
    if (!converted) platform::RunError(platform::kBadNumber);
    // Every file the run changes is checked before the first change: a player file that cannot
    // be deleted (a directory, a read-only file) stops the run before the settings are
    // rewritten, so that a run after the fault is mended still finds the old layout.
    for (const char* name : {"MOONFLIP.CFG", "MOONFLIP.USR"}) {
      if (platform::FileResult changeable = platform::CheckChangeable(name); !changeable) {
        platform::RunError(changeable.error());
      }
    }
    const platform::FileResult written = platform::WriteWholeFile("MOONFLIP.CFG", *converted);
    if (!written) platform::RunError(written.error());
    const platform::FileResult deleted = lock.Delete("MOONFLIP.USR");
    if (!deleted && deleted.error().code != platform::kFileNotFound) {
      platform::RunError(deleted.error());
    }
    const platform::FileResult committed = lock.Commit();
    if (!committed) platform::RunError(committed.error());
  }
  pc.Delay(1000);
  LineEnd(pc);
  Text(pc, "Conversion completed!", kWhite);
  LineEnd(pc);
  pc.Flush();
}

}  // namespace mfconvert
