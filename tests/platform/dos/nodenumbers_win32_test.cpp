// A door server's node numbers on Windows, where a lock belongs to its handle: one process's
// takings keep each other out as two nodes' do.
#include "platform/dos/nodenumbers.h"

#include <gtest/gtest.h>

#include <vector>

#include "fakes/scratch_dir.h"

namespace {

class NodeNumbers : public ::testing::Test, public fakes::ScratchDir {};

TEST_F(NodeNumbers, EachTakingGetsTheLowestFreeNumberAndAGivenBackOneIsTakenAgain) {
  std::vector<platform::TakenNode> held;
  for (int n = 1; n <= 5; ++n) {
    held.push_back(platform::TakeNodeNumber());
    ASSERT_EQ(held.back().lock.Number(), n) << held.back().failure;
  }
  held[3].lock.GiveBack();
  held[1].lock.GiveBack();
  EXPECT_EQ(platform::TakeNodeNumber().lock.Number(), 2);
  platform::TakenNode again = platform::TakeNodeNumber();
  EXPECT_EQ(again.lock.Number(), 2);
  EXPECT_FALSE(again.allBusy);
  EXPECT_EQ(platform::TakeNodeNumber().lock.Number(), 4);
}

}  // namespace
