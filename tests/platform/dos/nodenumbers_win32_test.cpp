// A door server's node numbers on Windows, where a lock belongs to its handle: one process's
// takings keep each other out as two nodes' do.
#include "platform/dos/nodenumbers.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "fakes/scratch_dir.h"

namespace {

class NodeNumbers : public ::testing::Test, public fakes::ScratchDir {};

TEST_F(NodeNumbers, EachTakingGetsTheLowestFreeNumberAndAGivenBackOneIsTakenAgain) {
  // The number a taking got (0 for none); a number taken for a moment is given back at once.
  auto numberOf = [](const platform::Result<platform::NodeNumberLock, platform::NoNodeNumber>& r) {
    return r ? r->Number() : 0;
  };
  std::vector<platform::NodeNumberLock> held;
  for (int n = 1; n <= 5; ++n) {
    platform::Result<platform::NodeNumberLock, platform::NoNodeNumber> taken =
        platform::TakeNodeNumber();
    ASSERT_TRUE(taken) << taken.error().reason;
    ASSERT_EQ(taken->Number(), n);
    held.push_back(std::move(*taken));
  }
  held[3].GiveBack();
  held[1].GiveBack();
  EXPECT_EQ(numberOf(platform::TakeNodeNumber()), 2);
  platform::Result<platform::NodeNumberLock, platform::NoNodeNumber> again =
      platform::TakeNodeNumber();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Number(), 2);
  EXPECT_EQ(numberOf(platform::TakeNodeNumber()), 4);
}

}  // namespace
