#include <windows.h>

#include <gtest/gtest.h>

#include "platform/face/hangup.h"
#include "platform/win32/console.h"

namespace {

// The machine's wait waits on the hang-up's event: it must be set exactly while a hang-up is
// recorded, or the wait would miss a break or never block again after one.
TEST(WindowsHangup, TheEventFollowsTheHangup) {
  platform::CatchHangupSignals();
  platform::CatchHangupSignals();  // a second call keeps the one event
  HANDLE event = platform::HangupEvent();
  ASSERT_NE(event, nullptr);
  platform::ClearHangup();
  EXPECT_FALSE(platform::HangupRequested());
  EXPECT_EQ(::WaitForSingleObject(event, 0), WAIT_TIMEOUT);

  platform::RequestHangup();
  EXPECT_TRUE(platform::HangupRequested());
  EXPECT_EQ(::WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(::WaitForSingleObject(event, 0), WAIT_OBJECT_0);  // stays set for every wait

  platform::ClearHangup();
  EXPECT_FALSE(platform::HangupRequested());
  EXPECT_EQ(::WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_EQ(platform::HangupEvent(), event);
}

}  // namespace
