// A door server's node numbers on Windows, where a lock belongs to its handle: one process's
// takings keep each other out as two nodes' do.
#include "platform/dos/nodenumbers.h"

#include <gtest/gtest.h>

#include <vector>

#include "fakes/scratch_dir.h"

namespace {

class NodeNumbers : public ::testing::Test, public fakes::ScratchDir {};

TEST_F(NodeNumbers, EachTakingGetsTheLowestFreeNumberUntilAllAreHeld) {
  std::vector<platform::TakenNode> held;
  for (int n = 1; n <= platform::kMaxServerNodes; ++n) {
    held.push_back(platform::TakeNodeNumber());
    ASSERT_EQ(held.back().lock.Number(), n) << held.back().failure;
  }
  platform::TakenNode none = platform::TakeNodeNumber();
  EXPECT_TRUE(none.allBusy);
  EXPECT_EQ(none.lock.Number(), 0);
  EXPECT_EQ(none.failure, "");

  held[41].lock.GiveBack();
  held[6].lock.GiveBack();
  EXPECT_EQ(platform::TakeNodeNumber().lock.Number(), 7);
}

}  // namespace
