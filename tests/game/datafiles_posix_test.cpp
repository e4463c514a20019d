// A writer of the game's data files killed at any moment, on POSIX: a forked copy of the test
// writes, and is killed with SIGKILL.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "game/datafiles.h"
#include "game/game_fixture.h"

namespace {

class DataFilesWriter : public gametest::DoorDirTest {};

TEST_F(DataFilesWriter, KilledAtAnyMomentLeavesTheOldFileOrTheNew) {
  // Two tables of different lengths, written in turn until the writer is killed.
  game::TopTenTable a, b;
  a[0] = {"Bob Jones", 900};
  for (auto& e : b) e = {"A much longer name than most ones", 123456789};
  game.state.topTen = a;
  Committed([&](platform::LockedFiles& f) { game::SaveTopTen(game, f); });
  const std::string bytesA = Slurp("MOONFLIP.DAT");
  game.state.topTen = b;
  Committed([&](platform::LockedFiles& f) { game::SaveTopTen(game, f); });
  const std::string bytesB = Slurp("MOONFLIP.DAT");

  for (int attempt = 0; attempt < 30; ++attempt) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        for (int k = 0;; ++k) {
          game.state.topTen = k % 2 ? a : b;
          Committed([&](platform::LockedFiles& f) { game::SaveTopTen(game, f); });
        }
      } catch (...) {
      }
      _exit(1);
    }
    usleep(2000 + 1000 * (attempt % 7));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::string now = Slurp("MOONFLIP.DAT");
    ASSERT_TRUE(now == bytesA || now == bytesB) << "attempt " << attempt << ":\n" << now;
  }
}


}  // namespace
