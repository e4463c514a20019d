// The door's main flow: start-up, the main menu, the games-per-day check, the instructions
// offer and the farewell that commits the caller's standing.
#include "game/menu.h"

#include <memory>
#include <string>

#include "doorlayer/console.h"
#include "doorlayer/door.h"
#include "doorlayer/doorinfo.h"
#include "doorlayer/setuperror.h"
#include "doorlayer/showfile.h"
#include "doorlayer/startup.h"
#include "game/board.h"
#include "game/datafiles.h"
#include "game/play.h"
#include "game/results.h"
#include "game/standings.h"
#include "platform/dos/files.h"
#include "platform/program.h"
#include "platform/usage.h"

namespace game {
namespace {

// Counts the space between the two names as well, and the cut falls after they are joined.
constexpr size_t kKeyNameLength = 30;

// One part of a name: its first character as it stands, the letters after it in lower case.
std::string NamePart(const std::string& part) {
  std::string out = part;
  // Starts at 1 so the first character keeps its case: "JOHN" gives "John", and "mcKAY" gives
  // "mckay". An empty part skips the loop, and bytes outside A-Z pass unchanged.
  for (size_t i = 1; i < out.size(); ++i) {
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  }
  return out;
}

// Ends the program before anything has been read, with one line on the cleared screen.
[[noreturn]] void StartupStop(door::Door& d, const char* message, int ms,
                              const std::string& detail = "") {
  door::ClearDisplay(d);
  door::SetForeColor(d, 7);
  door::PutLine(d, message);
  door::NoteSetupError(d, message, detail);
  door::Pause(d, ms);
  platform::Halt(0);
}

// Belongs between LoadSettings and the table loads: the balance comes from startingPoints, and
// running it later would wipe the games played today and the top ten that LoadPlayers and
// LoadTopTen bring in.
void SetStartValues(GameState& s) {
  for (TopTenEntry& entry : s.topTen) entry = TopTenEntry{};
  s.gamesToday = 0;
  s.roundNumber = 1;
  s.newChampion = false;
  s.cumulativeTotal = 0;
  s.balance = s.settings.startingPoints;
  s.bet = 0;
  s.callerDigits = {};
  s.computerDigits = {};
  s.callerSlotTurned = {};
  s.computerSlotTurned = {};
  s.cardsTurned = 0;
  s.computerCardsTurned = 0;
}

}  // namespace

std::string MakeDayStamp(const platform::Date& date) {
  return std::to_string(date.day) + std::to_string(date.dayOfWeek);
}

void MakeKeyName(Game& game) {
  const door::DoorInfo& info = game.door.info;
  std::string name = NamePart(info.userFirstName) + " " + NamePart(info.userLastName);
  // A door server's callers of many BBSes play in one league: each player's BBS tag is part
  // of the name, so that two BBSes' callers of one name are two players.
  if (!info.callerTag.empty() && !info.server.oneBbs) name = "[" + info.callerTag + "] " + name;
  game.state.keyName = name.substr(0, kKeyNameLength);
}

std::string Title() {
  return "Moonflip! v" + std::string(platform::Version()) + "+";
}

void RunDoor(door::Door& door) {
  door::DoorStart(door, "MOONFLIP.CTL");
  door.console.pagePauseOn = false;
  if (!platform::FileExists(kSettingsFile)) {
    StartupStop(door, "MOONFLIP.CFG MISSING!  Notify SysOp!", 2000,
                platform::PathLookedAt(kSettingsFile) + ": No such file or directory");
  }
  if (door.args.empty()) StartupStop(door, "No Parameters Specified, Notify SysOp!", 1000);

  // The game outlives the program's body when an exit step of its own may still need it.
  auto game = std::make_shared<Game>(door);
  if (door.info.countDrops) InstallLeftStanding(game);
  GameState& s = game->state;
  s.today = door.pc.clock.GetDate();
  s.dayStamp = MakeDayStamp(s.today);
  CheckSharedLocks(*game);
  CheckNewMonth(*game);
  EnsurePlayerFile(*game);
  LoadSettings(*game);
  SetStartValues(s);
  MakeKeyName(*game);
  door.info.doorTitle = Title();
  EnsureTopTenFile(*game);
  door::ShowFile(door, door.info.graphicsLevel >= 3 ? "MOONFLIP.ANS" : "MOONFLIP.ASC");
  door::CursorTo(door, 1, 20);
  ShowInstructions(*game);
  LoadStandings(*game);
  MainMenu(*game);
}

void MainMenu(Game& game) {
  door::Door& d = game.door;
  for (;;) {
    // PlayGame starts from these two values without setting them itself. After a game of 5 rounds
    // the round number stands at 6, and a second game would end after its first key if it were not
    // put back to 1. The balance is left alone and carries over from game to game.
    game.state.roundNumber = 1;
    game.state.cumulativeTotal = 0;
    door::ClearDisplay(d);
    DrawBoard(game);
    DrawBoardValues(game);

    ClearPromptLine(game);
    door::CursorTo(d, 1, 20);
    // Each pair is a column, counted from 1, and the key letter shown there. P fills the blank at
    // column 2; the first text ends with its bracket at column 43, so Q lands at 44, just before
    // the closing text.
    BracketPrompt(game, 11, "[ ]lay Game, [ ]cores, [ ]nstructions, or [",
                  {{2, 'P'}, {15, 'S'}, {25, 'I'}, {44, 'Q'}}, "]uit: ", false);

    char key = UpperKey(door::GetKey(d));
    door::SetBackColor(d, 0);
    switch (key) {
      case 'P':
        StartGame(game);
        break;
      case 'S':
        door::SetBackColor(d, 0);
        door::ClearDisplay(d);
        door::SetForeColor(d, 11);
        door::PutLine(d, "Updating Current Top Ten Scores. . .");
        UpdateTopTen(game);
        break;
      case 'I':
        ShowInstructions(game);
        break;
      case 'Q':
        LeaveDoor(game);
      default:
        break;  // the board is drawn again
    }
  }
}

void StartGame(Game& game) {
  door::Door& d = game.door;
  GameState& s = game.state;
  // Compared as numbers: a gamesPerDay of 65535 means no practical limit.
  if (static_cast<int32_t>(s.gamesToday) < static_cast<int32_t>(s.settings.gamesPerDay)) {
    s.gamesToday = SaturatingAdd(s.gamesToday, 1);  // counted as soon as it starts
    game.gameCounted = true;
    DrawBoardValues(game);
    PlayGame(game);
    return;
  }
  ClearPromptLine(game);
  door::CursorTo(d, 1, 20);
  PutColoured(game, {{12, "Sorry you may only play "},
                     {15, std::to_string(s.settings.gamesPerDay)},
                     {12, " games per day!"}});
  door::Pause(d, 2500);
  door::PutLine(d, "");
}

void ShowInstructions(Game& game) {
  door::Door& d = game.door;
  door::SetForeColor(d, 15);
  door::PutText(d, "Would you like Instructions? (y/N): ");
  // Any key but Y or y, Enter included, counts as a no.
  if (UpperKey(door::GetKey(d)) != 'Y') return;
  door::ClearDisplay(d);
  door::SetForeColor(d, 11);
  door::ShowFile(d, "INSTRUCT.DOC");
  door::PutLine(d, "");
  WaitAnyKey(game);
}

void LeaveDoor(Game& game) {
  door::Door& d = game.door;
  UpdateTopTen(game);
  RecordPlayer(game);
  door::Pause(d, 1000);

  door::ClearDisplay(d);
  door::CursorTo(d, 1, 1);
  door::SetForeColor(d, 9);
  door::PutText(d, "Thank you for playing ");
  door::SetForeColor(d, 15);
  door::PutLine(d, "Moonflip!");
  door::CursorTo(d, 1, 3);
  door::SetForeColor(d, 11);
  door::PutLine(d, "Three cards, one bonus, and the moon for the bold.");
  door::SetForeColor(d, 9);
  door::CursorTo(d, 1, 4);
  door::PutLine(d, "Come back tomorrow for another flip at the top ten!");
  door::PutLine(d, "");
  door::Pause(d, 1000);
  door::PutLine(d, "");
  door::PutLine(d, "");
  door::SetForeColor(d, 10);
  door::PutText(d, "Returning to BBS . . .");
  door::Pause(d, 1500);

  // The caller's top-ten entry, record and champion's title, as one commit.
  CommitFarewell(game);
  d.ending = door::EndReason::kQuit;
  platform::Halt(0);
}

}  // namespace game
