/*
 * Shows that sleeping 1500 on a new fake clock leaves its time at 1500.
 */
#include <gtest/gtest.h>

#include "fakes/fake_pc.h"

TEST(FakePc, ClockMovesOnSleep) {
  fakes::FakePc f;
  f.clock.Sleep(1500);
  EXPECT_EQ(f.clock.nowMs, 1500);
}
