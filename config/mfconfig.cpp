#include "config/mfconfig.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii.h"
#include "platform/dos/controlfile.h"
#include "platform/dos/dosconsole.h"
#include "platform/dos/files.h"
#include "platform/dos/lockedfiles.h"
#include "platform/dos/mounts.h"
#include "platform/pc.h"
#include "platform/program.h"

namespace mfconfig {

namespace ctl = platform::control;
namespace bbs = platform::control::bbs;

// The list as the sysop sees it, 1 to 9 and 0, then the later DOOR32.SYS and BBSDEV.DRP entries
// below them.
const std::array<BbsChoice, 12> kBbsChoices = {{
    {1, "1 - RemoteAccess", bbs::kQuick},
    {2, "2 - QuickBBS", bbs::kQuick},
    {3, "3 - RBBS v16.1+", bbs::kRbbs},
    {4, "4 - WWIV", bbs::kWwiv},
    {5, "5 - Phoenix", bbs::kPhoenix},
    {6, "6 - WildCat!", bbs::kWildcat},
    {7, "7 - PCBoard v12", bbs::kPcb12},
    {8, "8 - PCBoard v14", bbs::kPcb14},
    {9, "9 - DOOR.SYS format (Tag, WildCat 3.0, etc)", bbs::kDoorSys},
    {0, "0 - SpitFire", bbs::kSpitfire},
    {10, "10 - DOOR32.SYS (a socket or serial handle)", bbs::kDoor32},
    {11, "11 - BBSDEV.DRP (names the caller's channel and terminal)", bbs::kBbsdev},
}};

namespace {

constexpr uint8_t kBlack = 0, kCyan = 3, kLightRed = 12, kLightBlue = 9, kLightCyan = 11,
                  kWhite = 15;
constexpr uint8_t kSquare = 254;
// Limits a typed answer, a keyword and a whole control-file line alike; the CR LF is not counted.
constexpr size_t kLineLength = 80;

// A control-file line as written: cut to 80 characters in all, then CR LF.
std::string Line(std::string_view text) {
  return std::string(text.substr(0, kLineLength)) + "\r\n";
}

// Holds references only, so the Pc must outlive it. Columns and rows count from 1.
class Screen {
 public:
  explicit Screen(platform::Pc& pc) : pc_(pc), s_(pc.screen) {}

  void Colour(uint8_t fore) { s_.SetTextAttr(platform::MakeAttr(fore, kBlack)); }
  void At(int column, int row) { s_.SetCursor(column, row); }
  void Text(std::string_view text, uint8_t fore) {
    Colour(fore);
    s_.Write(text);
  }
  void LineEnd() { s_.Write("\r\n"); }
  void Clear() {
    Colour(7);
    s_.SetWindow(1, 1, platform::kColumns, s_.Rows());
    s_.ClearWindow();
  }
  // Fills rows with spaces, every column.
  void ClearRows(int top, int bottom) {
    // Cells are set directly, without placing the cursor; the callers do that before they write
    // the next prompt.
    for (int row = top; row <= bottom; ++row)
      for (int col = 1; col <= platform::kColumns; ++col)
        s_.Set(col, row, platform::Cell{' ', platform::MakeAttr(7, kBlack)});
  }
  void Box(int left, int top, int right, int bottom, uint8_t fore) {
    const platform::BoxGlyphs& box = platform::kSingleBox;
    uint8_t a = platform::MakeAttr(fore, kBlack);
    // The edges stop short of the corners, which get their own glyphs at the end.
    for (int col = left + 1; col < right; ++col) {
      s_.Set(col, top, {box.horizontal, a});
      s_.Set(col, bottom, {box.horizontal, a});
    }
    for (int row = top + 1; row < bottom; ++row) {
      s_.Set(left, row, {box.vertical, a});
      s_.Set(right, row, {box.vertical, a});
    }
    s_.Set(left, top, {box.topLeft, a});
    s_.Set(right, top, {box.topRight, a});
    s_.Set(left, bottom, {box.bottomLeft, a});
    s_.Set(right, bottom, {box.bottomRight, a});
  }
  // Wipes a refused answer so that it is asked again in place: from the answer's column to the
  // row's end, and every row below down to the cursor's (the empty lines passed over before a
  // number, and the line end of the answer).
  void ClearAnswer(int column, int row) {
    for (int col = column; col <= platform::kColumns; ++col)
      s_.Set(col, row, platform::Cell{' ', platform::MakeAttr(7, kBlack)});
    // At least one row below the answer is wiped, and none past the screen's last. With the answer
    // on row 18 and the cursor on row 21, rows 19 to 21 go; with the cursor still on row 18, row
    // 19 goes.
    int last = std::min(std::max(s_.CursorRow(), row + 1), s_.Rows());
    for (int below = row + 1; below <= last; ++below)
      for (int col = 1; col <= platform::kColumns; ++col)
        s_.Set(col, below, platform::Cell{' ', platform::MakeAttr(7, kBlack)});
    At(column, row);
  }
  platform::Pc& pc() { return pc_; }

 private:
  platform::Pc& pc_;
  platform::TextScreen& s_;
};

void MenuEntry(Screen& sc, int column, int row, char key, std::string_view text) {
  sc.At(column, row);
  sc.Text("[", kLightBlue);
  sc.Text(std::string(1, key), kWhite);
  sc.Text("] ", kLightBlue);
  sc.Text(text, kCyan);
}

// Run calls this before every key, so the full redraw also removes what Configure or Reset left on
// the screen.
void DrawMenu(Screen& sc) {
  sc.Clear();
  sc.Box(1, 1, 80, 18, kLightBlue);
  sc.At(3, 3);
  sc.Text("Moonflip Configuration/Utility Program", kWhite);
  sc.At(3, 4);
  sc.Text("Sets up the Moonflip card game door for your BBS", kLightCyan);
  MenuEntry(sc, 3, 6, 'C', "Configure Moonflip to your system and your preferences.  Creates");
  sc.At(7, 7);
  sc.Text("MOONFLIP.CTL", kWhite);
  sc.Text(" and ", kCyan);
  sc.Text("MOONFLIP.CFG", kWhite);
  sc.Text(" files.", kCyan);
  MenuEntry(sc, 3, 12, 'R', "Reset Moonflip (including Champion File).");
  MenuEntry(sc, 3, 14, 'Q', "Quit without saving Configuration Files.");
  MenuEntry(sc, 3, 16, 'X', "Exit and Save the Configuration Files");
  sc.At(78, 17);
}

// The configure screen's title in block characters: three rows of 35 columns.
constexpr std::array<std::string_view, 3> kTitleRows = {
    "\xDB\xDC \xDC\xDB \xDC\xDF\xDF\xDC \xDC\xDF\xDF\xDC \xDB\xDC \xDB \xDB\xDF\xDF \xDB   "
    "\xDB \xDB\xDF\xDF\xDC",
    "\xDB \xDF \xDB \xDB  \xDB \xDB  \xDB \xDB \xDF\xDB \xDB\xDF  \xDB   \xDB \xDB\xDC\xDC"
    "\xDF",
    "\xDF   \xDF  \xDF\xDF   \xDF\xDF  \xDF  \xDF \xDF   \xDF\xDF\xDF \xDF \xDF   ",
};

// An empty answer is accepted as it is. Line may shorten the text again when the keyword is put
// before it.
std::string AskText(Screen& sc, int row, std::string_view prompt) {
  sc.At(20, row);
  sc.Text(prompt, kWhite);
  sc.Colour(kCyan);
  std::string answer = platform::ReadConsoleLine(sc.pc());
  if (answer.size() > kLineLength) answer.resize(kLineLength);
  return answer;
}

// A whole number at a prompt; anything else is asked again at the same place.
int16_t AskNumber(Screen& sc, int column, int row, std::string_view prompt) {
  sc.At(column, row);
  sc.Text(prompt, kWhite);
  // The first column after the prompt: "Enter BBS Type: " has 16 characters, so at column 15 the
  // answer starts in column 31. A refused answer is wiped from there and the prompt stays.
  int answerColumn = column + static_cast<int>(prompt.size());
  for (;;) {
    sc.Colour(kCyan);
    int16_t value = 0;
    if (platform::ReadConsoleNumber(sc.pc(), value)) return value;
    sc.ClearAnswer(answerColumn, row);
  }
}

void Configure(Screen& sc, Answers& a) {
  sc.Clear();
  sc.Box(1, 1, 80, 5, kLightBlue);
  const uint8_t titleColours[3] = {kLightCyan, kCyan, kLightBlue};
  for (int i = 0; i < 3; ++i) {
    sc.At(3, 2 + i);
    sc.Text(kTitleRows[i], titleColours[i]);
  }
  sc.At(40, 2);
  sc.Text("Please  fill  out  all the  necessary", kWhite);
  sc.At(40, 3);
  sc.Text("information   that  applies  to  your", kWhite);
  sc.At(40, 4);
  sc.Text("BBS Software and your specifications.", kWhite);

  sc.ClearRows(6, 23);
  a.sysopFirst = AskText(sc, 7, "Enter Sysop's First Name : ");
  a.sysopLast = AskText(sc, 9, "Enter Sysop's Last Name  : ");
  a.bbsName = AskText(sc, 11, "Enter BBS Name           : ");
  // The door's ports are COM1 to COM4: any other answer is asked again in place, as the
  // questions below are.
  constexpr std::string_view kPortPrompt = "Enter ComPort (1-4)      : ";
  a.comPort = AskText(sc, 13, kPortPrompt);
  for (;;) {
    const size_t first = a.comPort.find_first_not_of(' ');
    const size_t last = a.comPort.find_last_not_of(' ');
    if (first != std::string::npos && first == last && a.comPort[first] >= '1' &&
        a.comPort[first] <= '4') {
      a.comPort = a.comPort.substr(first, 1);
      break;
    }
    sc.ClearAnswer(20 + static_cast<int>(kPortPrompt.size()), 13);
    sc.Colour(kCyan);
    a.comPort = platform::ReadConsoleLine(sc.pc());
  }
  constexpr std::string_view kMonoPrompt = "Do you run in Mononchrome? (Y/N) ";
  sc.At(20, 15);
  sc.Text(kMonoPrompt, kWhite);
  for (;;) {
    sc.Colour(kCyan);
    std::string answer = platform::ReadConsoleLine(sc.pc());
    char first = answer.empty() ? 0 : answer[0];
    first = platform::UpperCase(first);
    if (first == 'Y' || first == 'N') {
      a.mono = first == 'Y';
      break;
    }
    sc.ClearAnswer(20 + static_cast<int>(kMonoPrompt.size()), 15);
  }

  sc.ClearRows(6, 23);
  for (size_t i = 0; i < kBbsChoices.size(); ++i) {
    sc.At(15, 7 + static_cast<int>(i));
    sc.Text(kBbsChoices[i].shown, kWhite);
  }
  // The question stands on the row below the list; a key the list does not offer is asked again.
  const int askRow = 7 + static_cast<int>(kBbsChoices.size());
  for (;;) {
    int16_t key = AskNumber(sc, 15, askRow, "Enter BBS Type: ");
    if (key >= 0 && key < static_cast<int16_t>(kBbsChoices.size())) {
      a.bbsTypeKey = key;
      break;
    }
    sc.ClearAnswer(15 + 16, askRow);
    sc.At(15, askRow);  // the prompt stays; the answer is asked again
  }

  sc.ClearRows(6, 23);
  a.startingPoints = AskNumber(sc, 15, 7, "Starting Points for new players?: ");
  a.gamesPerDay = AskNumber(sc, 15, 9, "Times allowed to play per day?: ");
  a.roundsPerGame = AskNumber(sc, 15, 11, "Number of Rounds per game?: ");
  a.bonusCardCost = AskNumber(sc, 15, 13, "Cost of Bonus Card (Points)?: ");
  a.championBonus = AskNumber(sc, 15, 15, "Bonus earned for new Champion?: ");
}

void Reset(Screen& sc) {
  sc.At(1, 20);
  sc.Text("Are you sure [y/N]", kLightRed);
  sc.LineEnd();
  uint8_t key = platform::WaitKey(sc.pc());
  if (key == 0) platform::WaitKey(sc.pc());
  if (key != 'Y' && key != 'y') return;
  // Through the lock's record, so that the doors' next commits expect the files gone.
  platform::LockedFiles lock(platform::kDataLockFile);
  for (const char* name : {"MOONFLIP.DAT", "CHAMPION.DAT", "MOONFLIP.TIM", "MOONFLIP.USR"}) {
    const platform::FileResult deleted = lock.Delete(name);
    if (!deleted && deleted.error().code != platform::kFileNotFound) {
      platform::RunError(deleted.error());
    }
  }
  if (platform::FileResult committed = lock.Commit(); !committed) {
    platform::RunError(committed.error());
  }
}

}  // namespace

int Seal() {
  std::vector<long> nodes = platform::ProgramsWorkingIn(".", "moonflip");
  if (!nodes.empty()) {
    std::fprintf(stderr,
                 "mfconfig: a node runs in this directory (process %ld): stop every node, on "
                 "every machine, before sealing\n",
                 nodes.front());
    return 1;
  }
  try {
    // The lock keeps out every commit while the record is written; a commit left half done is
    // finished first.
    platform::LockedFiles lock(platform::kDataLockFile);
    if (platform::FileResult sealed = lock.Seal(); !sealed) platform::RunError(sealed.error());
    std::printf("mfconfig: the standings' files are sealed as they are (generation %llu)\n",
                static_cast<unsigned long long>(lock.Record().generation));
  } catch (const platform::HaltRequest& h) {
    std::fprintf(stderr, "mfconfig: cannot seal: %s\n", h.note.c_str());
    return h.exitCode;
  }
  return 0;
}

namespace {

void Finish(Screen& sc, std::string_view message) {
  sc.Text(std::string(1, static_cast<char>(kSquare)), kWhite);
  sc.Text(message, kLightBlue);
  sc.LineEnd();
  sc.LineEnd();
}

// The lines that this program writes: their keywords, and the comment form of the monochrome
// line, which every save writes afresh.
constexpr std::string_view kOwnKeywords[] = {ctl::kSysopFirst, ctl::kSysopLast, ctl::kBbsName,
                                             ctl::kBbsType,    ctl::kComPort,   ctl::kMono,
                                             ctl::kStatus,     ctl::kStatFore,  ctl::kStatBack,
                                             ctl::kColor1};
constexpr char kCommentMark = ';';

// Whether a line, as the door reads it (text) and as it stands (whole), is one of those.
bool WrittenHere(std::string_view text, std::string_view whole) {
  std::optional<platform::ControlLine> parts = platform::ParseControlLine(text);
  if (!parts) {
    while (!whole.empty() && whole.back() == ' ') whole.remove_suffix(1);
    if (whole.size() != ctl::kMono.size() + 1 || whole[0] != kCommentMark) return false;
    parts = platform::ParseControlLine(whole.substr(1));
    return parts && parts->keyword == ctl::kMono;
  }
  return std::find(std::begin(kOwnKeywords), std::end(kOwnKeywords), parts->keyword) !=
         std::end(kOwnKeywords);
}

// The control file as it stands, for the lines that a save keeps; empty when there is none. A
// file that cannot be read whole is never replaced: the save ends in a run-time error before it
// writes anything, and both files stay as they were.
std::string OldControlFile() {
  platform::ReadResult old = platform::ReadWholeFile("MOONFLIP.CTL", platform::kMaxControlFile);
  if (platform::CodeOf(old) == platform::kFileNotFound) return {};
  if (!old) platform::RunError(old.error());
  if (old->cutShort) {
    platform::RunError(platform::kReadError,
                       "MOONFLIP.CTL: over " + std::to_string(platform::kMaxControlFile >> 20) +
                           " MB, more than a save keeps; nothing was saved");
  }
  return std::move(old->bytes);
}

void Write(const char* name, const std::string& bytes) {
  const platform::FileResult written = platform::WriteWholeFile(name, bytes);
  if (!written) platform::RunError(written.error());
}

}  // namespace

std::string ControlFileText(const Answers& a) {
  std::string_view bbsWord = bbs::kQuick;
  for (const BbsChoice& c : kBbsChoices)
    if (c.key == a.bbsTypeKey) bbsWord = c.word;
  // A keyword and, after a space, its value.
  auto With = [](std::string_view keyword, std::string_view value) {
    return std::string(keyword) + " " + std::string(value);
  };
  const std::string mono =
      a.mono ? std::string(ctl::kMono) : kCommentMark + std::string(ctl::kMono);
  return Line(With(ctl::kSysopFirst, a.sysopFirst)) + Line(With(ctl::kSysopLast, a.sysopLast)) +
         Line(With(ctl::kBbsName, a.bbsName)) + Line(With(ctl::kBbsType, bbsWord)) +
         Line(With(ctl::kComPort, a.comPort)) + Line(mono) + Line(With(ctl::kStatus, ctl::kOn)) +
         Line(With(ctl::kStatFore, "15")) + Line(With(ctl::kStatBack, "1")) + Line(ctl::kColor1);
}

std::string KeptControlLines(std::string_view oldFile) {
  // A line ends in CR LF, or in LF or CR alone, as the door reads it; a kept line keeps its own
  // end, or none on the last line. A Ctrl-Z ends the text: what follows it is no line, and stays
  // as it is.
  platform::ControlFileReader reader(oldFile);
  platform::ControlFileLine line;
  std::string kept;
  while (reader.Next(line)) {
    if (!WrittenHere(line.text, line.whole)) kept += line.bytes;
  }
  return kept + std::string(reader.Tail());
}

std::string SettingsFileText(const Answers& a) {
  std::string out;
  // The lines carry no keywords, so their order alone gives them meaning. It differs from the
  // order of the questions: starting points are asked first and written last. mfconvert writes the
  // same order.
  for (int16_t v :
       {a.championBonus, a.gamesPerDay, a.roundsPerGame, a.bonusCardCost, a.startingPoints})
    out += std::to_string(v) + "\r\n";
  return out;
}

void Run(platform::Pc& pc) {
  Screen sc(pc);
  pc.screen.SetCursorShape(14, 0);
  bool configured = false;
  Answers answers;
  for (;;) {
    DrawMenu(sc);
    uint8_t key = platform::WaitKey(pc);
    if (key == 0) {
      platform::WaitKey(pc);
      continue;
    }
    key = static_cast<uint8_t>(platform::UpperCase(static_cast<char>(key)));
    if (key == 'C') {
      configured = true;
      Configure(sc, answers);
    } else if (key == 'R') {
      Reset(sc);
    } else if (key == 'X' || key == 'Q') {
      sc.Clear();
      if (key == 'X' && configured) {
        // What the sysop added to the control file by hand stays, after this program's lines.
        std::string kept = KeptControlLines(OldControlFile());
        Finish(sc, " Configuration Saved.");
        Write("MOONFLIP.CTL", ControlFileText(answers) + kept);
        Write("MOONFLIP.CFG", SettingsFileText(answers));
      }
      Finish(sc, " Moonflip Configuration Completed.");
      pc.screen.SetCursorShape(6, 7);
      pc.Flush();
      return;
    }
  }
}

}  // namespace mfconfig
