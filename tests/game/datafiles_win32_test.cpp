// A writer of the game's data files ended by the system at any moment, on Windows: the writer is
// this test program started again, ended with TerminateProcess wherever it is in a replacement.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "fakes/child_process.h"
#include "game/datafiles.h"
#include "game/game_fixture.h"

namespace {

// Two tables of different lengths.
game::TopTenTable Short() {
  game::TopTenTable t;
  t[0] = {"Bob Jones", 900};
  return t;
}
game::TopTenTable Long() {
  game::TopTenTable t;
  for (auto& e : t) e = {"A much longer name than most ones", 123456789};
  return t;
}

// Writes the two tables in turn, in the current directory, until it is ended; says when the
// first replacement is done.
MOONFLIP_CHILD_PART(TopTenWriter) {
  fakes::FakePc fake;
  door::Door door{fake.pc, {"/L"}};
  game::Game game{door};
  const game::TopTenTable a = Short(), b = Long();
  try {
    for (int k = 0;; ++k) {
      game.state.topTen = k % 2 ? a : b;
      platform::LockedFiles files(platform::kDataLockFile);
      game::SaveTopTen(game, files);
      if (platform::CodeOf(files.Commit()) != platform::kOk) return 1;
      if (k == 0) fakes::ScratchDir::Put("WRITING", "");
    }
  } catch (...) {
  }
  return 1;
}

class DataFilesWriter : public gametest::DoorDirTest {};

TEST_F(DataFilesWriter, KilledAtAnyMomentLeavesTheOldFileOrTheNew) {
  game.state.topTen = Short();
  Committed([&](platform::LockedFiles& f) { game::SaveTopTen(game, f); });
  const std::string bytesA = Slurp("MOONFLIP.DAT");
  game.state.topTen = Long();
  Committed([&](platform::LockedFiles& f) { game::SaveTopTen(game, f); });
  const std::string bytesB = Slurp("MOONFLIP.DAT");

  for (int attempt = 0; attempt < 30; ++attempt) {
    std::filesystem::remove("WRITING");
    fakes::Child writer = fakes::StartChild("TopTenWriter");
    ASSERT_TRUE(writer.Started());
    // Killed only once it is writing: a new process takes longer to start than any pause here.
    for (int waited = 0; !Exists("WRITING"); ++waited) {
      ASSERT_TRUE(writer.Running()) << "the writer ended on its own";
      ASSERT_LT(waited, 6000) << "the writer never wrote";
      ::Sleep(10);
    }
    ::Sleep(2 + attempt % 7);
    writer.Kill();
    std::string now = Slurp("MOONFLIP.DAT");
    ASSERT_TRUE(now == bytesA || now == bytesB) << "attempt " << attempt << ":\n" << now;
  }
}

}  // namespace
