// A door server's node numbers: the lowest free one, held for the node's life and given back
// when it ends, however it ends.
#include "platform/dos/nodenumbers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <utility>

#include "fakes/node_holder_posix.h"
#include "fakes/scratch_dir.h"
#include "platform/monitor/monitorwire.h"

namespace {

using fakes::NodeHolder;

// Takes numbers through NodeHolder objects and through direct TakeNodeNumber calls, then checks
// which number the next taking gets once one is ended, killed, given back or moved. The expected
// numbers count from 1, so each test relies on none being held when it starts.
class NodeNumbers : public ::testing::Test, public fakes::ScratchDir {};

TEST_F(NodeNumbers, EachNodeTakesTheLowestFreeNumberAndGivesItBackAtItsEnd) {
  NodeHolder first, second, third;
  EXPECT_EQ(first.Number(), 1);
  EXPECT_EQ(second.Number(), 2);
  EXPECT_EQ(third.Number(), 3);
  second.End();
  // With 1 and 3 still held, the gap at 2 comes before 4; once that is filled, the fifth holder
  // gets 4.
  NodeHolder fourth;
  EXPECT_EQ(fourth.Number(), 2);
  NodeHolder fifth;
  EXPECT_EQ(fifth.Number(), 4);

  // The lock files lie beside the monitor's sockets, in a run directory that is this user's.
  EXPECT_STREQ(platform::kNodeRunDir, platform::kMonitorRunDir);
  struct stat st {};
  ASSERT_EQ(::stat(platform::kNodeRunDir, &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(std::filesystem::exists(std::string(platform::kNodeRunDir) + "/node4.lock"));
}

TEST_F(NodeNumbers, AKilledNodesNumberIsFreeAtOnce) {
  NodeHolder first, second;
  ASSERT_EQ(first.Number(), 1);
  ASSERT_EQ(second.Number(), 2);
  first.Kill();
  // The second node still holds 2, so getting 1 and not 3 shows that the killed node's lock went
  // with it.
  NodeHolder next;
  EXPECT_EQ(next.Number(), 1);
}

TEST_F(NodeNumbers, WithEveryNumberHeldNoneIsTakenUntilOneIsGivenBack) {
  NodeHolder all(1, platform::kMaxServerNodes);
  ASSERT_EQ(all.Number(), platform::kMaxServerNodes);
  platform::Result<platform::NodeNumberLock, platform::NoNodeNumber> busy =
      platform::TakeNodeNumber();
  ASSERT_FALSE(busy);
  // allBusy tells a full range from a failure, which gives its reason instead.
  EXPECT_TRUE(busy.error().allBusy);
  EXPECT_EQ(busy.error().reason, "");
  all.Kill();
  platform::Result<platform::NodeNumberLock, platform::NoNodeNumber> taken =
      platform::TakeNodeNumber();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->Number(), 1);
}

TEST_F(NodeNumbers, AGivenBackNumberIsFreeForOthersAndAMovedLockStillHoldsIt) {
  platform::Result<platform::NodeNumberLock, platform::NoNodeNumber> taken =
      platform::TakeNodeNumber();
  ASSERT_TRUE(taken);
  ASSERT_EQ(taken->Number(), 1);
  platform::NodeNumberLock moved = std::move(*taken);
  EXPECT_EQ(taken->Number(), 0);
  {
    // Getting 2 shows that the move kept number 1 locked, though the moved-from object now reads
    // 0.
    NodeHolder other;
    EXPECT_EQ(other.Number(), 2);
  }
  moved.GiveBack();
  EXPECT_EQ(moved.Number(), 0);
  NodeHolder other;
  EXPECT_EQ(other.Number(), 1);
}

TEST_F(NodeNumbers, ARunDirectoryThatIsNoneOfOursGivesNoNumber) {
  // symlink() fails if the name exists, so this must come before any taking. The link leads to a
  // real directory and is still refused.
  ASSERT_EQ(::symlink("/tmp", platform::kNodeRunDir), 0);
  platform::Result<platform::NodeNumberLock, platform::NoNodeNumber> taken =
      platform::TakeNodeNumber();
  ASSERT_FALSE(taken);
  EXPECT_FALSE(taken.error().allBusy);
  EXPECT_EQ(taken.error().reason, std::string(platform::kNodeRunDir) + ": not a directory");
}

}  // namespace
