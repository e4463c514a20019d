// The standings: the month check at start-up, the month's top ten with its scores screen, and
// the champion crowned at the end of a game.
#include "game/standings.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "doorlayer/console.h"
#include "doorlayer/door.h"
#include "doorlayer/showfile.h"
#include "game/board.h"
#include "game/datafiles.h"
#include "platform/dos/files.h"
#include "platform/dos/lockedfiles.h"
#include "platform/program.h"

namespace game {

namespace {

constexpr std::array<const char*, 12> kMonthHeadings = {
    "For January ",   "For February ", "For March ",    "For April ",
    "For May ",       "For June ",     "For July ",     "For August ",
    "For September ", "For October ",  "For November ", "For December ",
};

// The month stamp is a 16-bit number: a line beyond that range keeps its low 16 bits.
uint16_t ReadMonthStamp(platform::LockedFiles& files) {
  platform::TextReader in = ReadDataFile(files, kMonthFile);
  return static_cast<uint16_t>(ReadDataNumber(in));
}

void WriteMonthStamp(platform::LockedFiles& files, uint16_t month) {
  WriteDataFile(files, kMonthFile, std::to_string(month) + "\r\n");
}

// Deletes a month file; one that is not there is skipped.
void RemoveMonthFile(platform::LockedFiles& files, const char* fileName) {
  DeleteDataFile(files, fileName);
}

void AnnounceReset(Game& game) {
  door::SetForeColor(game.door, 15);
  door::PutText(game.door, "\xFE");  // a small square
  door::SetForeColor(game.door, 9);
  door::PutText(game.door, " Resetting game for new month. . .");
  door::Pause(game.door, 1000);
}

}  // namespace

void CheckNewMonth(Game& game) {
  const uint16_t month = game.state.today.month;
  enum { kSameMonth, kNewMonth, kFirstStart } found;
  {
    // Under the lock, so that of several nodes starting at once only the first resets; the
    // stamp and the emptied tables are one commit.
    platform::LockedFiles files(platform::kDataLockFile);
    if (DataFileExists(files, kMonthFile)) {
      // Only the month is compared: a door left unused for exactly a year is not reset.
      found = ReadMonthStamp(files) == month ? kSameMonth : kNewMonth;
    } else {
      found = kFirstStart;
    }
    if (found != kSameMonth) {
      WriteMonthStamp(files, month);
      RemoveMonthFile(files, kTopTenFile);
      // The player table goes with the month; on a first start (or after the sysop's reset,
      // which removed it already) it is left as it is.
      if (found == kNewMonth) RemoveMonthFile(files, kPlayerFile);
      CommitDataFiles(files);
    }
  }
  if (found == kSameMonth) return;
  if (found == kFirstStart) door::ClearDisplay(game.door);
  AnnounceReset(game);
}

void EnterTopTen(TopTenTable& topTen, const std::string& keyName, int32_t balance) {
  bool found = false;
  for (TopTenEntry& e : topTen) {
    if (e.name == keyName) {
      e.score = balance;
      found = true;
    }
  }
  if (!found && balance >= topTen[9].score) topTen[9] = TopTenEntry{keyName, balance};
  SortTopTen(topTen);
}

void SortTopTen(TopTenTable& topTen) {
  // Meant: the exchange sort the table has always been kept in; ties end in the order it leaves.
  for (int i = 2; i <= 10; ++i) {
    for (int j = 1; j <= 10; ++j) {
      if (topTen[i - 1].score > topTen[j - 1].score) std::swap(topTen[i - 1], topTen[j - 1]);
    }
  }
}

void MergeTopTen(Game& game, platform::LockedFiles& files) {
  GameState& s = game.state;
  // Other nodes may have committed since this visit loaded the table: this caller's balance
  // goes into the table as it stands on disk now.
  s.topTen = TopTenOnDisk(files);
  EnterTopTen(s.topTen, s.keyName, s.balance);
  SaveTopTen(game, files);
}

void UpdateTopTen(Game& game) {
  uint16_t month;
  {
    // The lock is let go before the scores screen waits for a key.
    platform::LockedFiles files(platform::kDataLockFile);
    MergeTopTen(game, files);
    month = ReadMonthStamp(files);
    CommitDataFiles(files);
  }
  ShowScores(game, month);
}

void CommitFarewell(Game& game) {
  platform::LockedFiles files(platform::kDataLockFile);
  MergeTopTen(game, files);
  SavePlayers(game, files);
  if (game.state.newChampion) SaveChampion(game, files);
  CommitDataFiles(files);
}

std::string FormatThousands(int32_t n) {
  std::string digits = std::to_string(std::llabs(static_cast<long long>(n)));
  std::string out = n < 0 ? "-" : "";
  for (size_t k = 0; k < digits.size(); ++k) {
    if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
    out += digits[k];
  }
  return out;
}

void ShowScores(Game& game, uint16_t month) {
  door::Door& d = game.door;
  door::ClearDisplay(d);
  door::ShowFile(d, d.info.graphicsLevel >= 3 ? "MFHIGH.ANS" : "MFHIGH.ASC");

  // The month the tables were started in, and this year. A stamp that names no month (the game
  // never writes one) leaves the year alone as the heading.
  std::string heading = month >= 1 && month <= 12 ? kMonthHeadings[month - 1] : "";
  heading += std::to_string(game.state.today.year);
  door::CursorTo(d, 40 - static_cast<int>(heading.size() / 2), 3);
  door::SetBackColor(d, 1);
  door::SetForeColor(d, 15);
  door::PutText(d, heading);

  for (int i = 1; i <= 10; ++i) {
    const TopTenEntry& e = game.state.topTen[i - 1];
    door::SetBackColor(d, 1);
    door::SetForeColor(d, 15);
    door::CursorTo(d, 18, i + 7);
    door::PutLine(d, door::ShownName(e.name));
    door::CursorTo(d, 53, i + 7);
    door::SetForeColor(d, 10);
    door::PutText(d, FormatThousands(e.score));
  }
  door::SetBackColor(d, 0);
  door::CursorTo(d, 1, 20);
  WaitAnyKey(game);
}

void CheckChampion(Game& game) {
  GameState& s = game.state;
  door::Door& d = game.door;
  if (s.cumulativeTotal <= s.champion.score) return;

  door::SetBackColor(d, 0);
  door::ClearDisplay(d);
  door::CursorTo(d, 1, 1);
  door::SetForeColor(d, 15);
  door::PutLine(d, "\x04 CONGRATULATIONS!  You are the new Moonflip CHAMPION! \x04");

  door::CursorTo(d, 1, 3);
  PutColoured(game, {{9, "You have beaten the old score of "},
                     {15, std::to_string(s.champion.score)},
                     {9, " set by "},
                     {15, door::ShownName(s.champion.name)}});
  door::SetForeColor(d, 9);
  door::PutLine(d, "!!");

  door::CursorTo(d, 1, 5);
  door::PutText(d, "You have earned a bonus of ");
  door::SetForeColor(d, 15);
  door::PutText(d, std::to_string(s.settings.championBonus));
  door::SetForeColor(d, 9);
  door::PutText(d, " extra Points!!");
  door::PutLine(d, "");
  WaitAnyKey(game);

  s.newChampion = true;
  s.champion = ChampionRecord{s.keyName, s.cumulativeTotal};
  s.balance = SaturatingAdd(s.balance, s.settings.championBonus);
}

}  // namespace game
