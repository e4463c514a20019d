// A game's line in the door's log, and the standing of a caller who leaves without Q.
#include "game/results.h"

#include <memory>
#include <string>
#include <utility>

#include "doorlayer/door.h"
#include "doorlayer/doorlog.h"
#include "game/datafiles.h"
#include "game/standings.h"
#include "platform/pc.h"

namespace game {

namespace {

bool LeftWithoutQuit(door::EndReason reason) {
  return reason == door::EndReason::kCarrierLost || reason == door::EndReason::kTimeLimit ||
         reason == door::EndReason::kInactivity;
}

}  // namespace

std::string GameResult(const GameState& s, bool crowned) {
  std::string line = "game: " + s.keyName + ", " + std::to_string(s.roundNumber - 1) +
                     " rounds, bet " + std::to_string(s.bet) + ", balance " +
                     std::to_string(s.balance) + ", total " + std::to_string(s.cumulativeTotal);
  if (crowned) line += ", new champion";
  return line;
}

void InstallLeftStanding(std::shared_ptr<Game> game) {
  // The step runs after the program's body has unwound, ahead of the door layer's own exit
  // step, so the link is still open and the game's state is as the last wait left it.
  game->door.pc.exitSteps.Install([game = std::move(game)] { StoreLeftStanding(*game); });
}

void StoreLeftStanding(Game& game) {
  door::Door& d = game.door;
  GameState& s = game.state;
  if (!d.info.countDrops || !game.gameCounted || !LeftWithoutQuit(d.ending)) return;

  std::string where;
  switch (game.stage) {
    case Stage::kMenu:
      break;
    case Stage::kBetting:
      where = ", left at a game's bet";
      break;
    case Stage::kRounds:
      where = ", left in round " + std::to_string(s.roundNumber);
      if (s.cardsTurned > 0) {
        // A round under way is lost, as a settled loss takes the bet; its total does not
        // matter any more, as a game not played to its end crowns nobody.
        s.balance = SaturatingAdd(s.balance, -static_cast<int32_t>(s.bet));
        where += ", lost";
      }
      break;
    case Stage::kGameOver:
      where = ", left at a game's end";
      if (s.cumulativeTotal > s.champion.score) {
        // The game had ended with a champion's total and the caller left on the champion's
        // screen: crowned as that screen's key would have done, bonus and all.
        s.newChampion = true;
        s.champion = ChampionRecord{s.keyName, s.cumulativeTotal};
        s.balance = SaturatingAdd(s.balance, s.settings.championBonus);
      }
      break;
  }

  // What Q stores, as Q's farewell stores it: one commit.
  CommitFarewell(game);

  std::string line = "counted: " + s.keyName + where + ", balance " + std::to_string(s.balance) +
                     ", " + std::to_string(s.gamesToday) + " games today";
  if (s.newChampion && s.champion.name == s.keyName) {
    line += ", new champion " + std::to_string(s.champion.score);
  }
  door::LogEvent(d, line);
}

}  // namespace game
