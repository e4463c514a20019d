/*
 * Checks when the link front passes a call on to a back-end and when it answers by itself, using a
 * fake line that logs what arrives. A test binds a back-end to a driver, selects that driver where
 * needed, opens the port, and compares the line's log, sent text and waiting input. With the
 * internal driver, traffic needs a successful open, and a port that is not open answers 0 or
 * false. The FOSSIL driver differs: after a refused open it still receives the calls.
 */
#include "doorlayer/serial/link.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "doorlayer/door.h"
#include "fakes/fake_link.h"
#include "fakes/fake_pc.h"

namespace {

using door::serial::Link;
using door::serial::LinkDriver;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every operation of a port that is not open: nothing reaches the back-end.
void ExpectNotOpen(Link& link, const fakes::FakeLine& line) {
  // The line must come in with exactly one waiting character and an empty log, or the checks at
  // the end fail for the wrong reason.
  link.Send('x');
  link.Send("hello");
  link.SetSpeed(2400);
  link.Drain();
  link.Purge();
  EXPECT_FALSE(link.CharReady());
  EXPECT_EQ(link.TakeChar(), 0);
  EXPECT_FALSE(link.Carrier());
  EXPECT_EQ(line.sent, "");
  EXPECT_THAT(line.calls, IsEmpty());
  EXPECT_EQ(line.incoming.size(), 1u);  // the caller's character stays unread
}

TEST(Link, WithoutBackendIsAPortThatIsNotOpen) {
  Link link;
  fakes::FakeLine line;
  line.incoming.push_back('a');
  EXPECT_FALSE(link.Open(1));
  EXPECT_FALSE(link.Ready());
  EXPECT_EQ(link.port, 1);
  ExpectNotOpen(link, line);
  link.Close();  // harmless
}

TEST(Link, BoundButNotOpenedIsNotOpen) {
  Link link;
  fakes::FakeLine line;
  line.incoming.push_back('a');
  link.SetBackend(LinkDriver::kInternal, std::make_unique<fakes::FakeBackend>(line));
  ExpectNotOpen(link, line);
}

class RefusingBackend : public fakes::FakeBackend {
 public:
  using FakeBackend::FakeBackend;
  // Just the open is replaced, so any other call that gets through still shows in the log, while
  // the refused open itself leaves no entry.
  bool Open(uint16_t, door::serial::RingSizes) override { return false; }
};

TEST(Link, FailedOpenLeavesThePortClosed) {
  Link link;
  fakes::FakeLine line;
  line.incoming.push_back('a');
  link.SetBackend(LinkDriver::kInternal, std::make_unique<RefusingBackend>(line));
  EXPECT_FALSE(link.IsOpen());
  EXPECT_FALSE(link.Open(5));
  EXPECT_FALSE(link.Ready());
  EXPECT_EQ(link.port, 5);
  ExpectNotOpen(link, line);
  // An open that was refused still counts until the close, which the door's exit then makes.
  EXPECT_TRUE(link.IsOpen());
  link.Close();
  EXPECT_FALSE(link.IsOpen());
}

TEST(Link, RefusedFossilStillGetsEveryCall) {
  Link link;
  fakes::FakeLine line;
  line.incoming.push_back('a');
  link.SetBackend(LinkDriver::kFossil, std::make_unique<RefusingBackend>(line));
  link.UseFossil();
  EXPECT_FALSE(link.Open(1));
  EXPECT_FALSE(link.Ready());
  link.Send('x');
  link.SetSpeed(2400);
  link.Purge();
  EXPECT_TRUE(link.CharReady());
  EXPECT_EQ(link.TakeChar(), 'a');
  EXPECT_TRUE(link.Carrier());
  // No "open 1" stands first, because the refusing override never reaches the logging one.
  EXPECT_THAT(line.calls, ElementsAre("send x", "speed 2400", "purge"));
}

TEST(Link, OpenPortGoesToTheChosenDriver) {
  Link link;
  fakes::FakeLine fossil, internal;
  link.SetBackend(LinkDriver::kFossil, std::make_unique<fakes::FakeBackend>(fossil));
  link.SetBackend(LinkDriver::kInternal, std::make_unique<fakes::FakeBackend>(internal));
  link.UseFossil();
  ASSERT_TRUE(link.Open(2));
  EXPECT_TRUE(link.Ready());
  fossil.incoming.push_back('k');
  link.SetSpeed(9600);
  link.Send("hi");
  EXPECT_TRUE(link.CharReady());
  EXPECT_EQ(link.TakeChar(), 'k');
  EXPECT_TRUE(link.Carrier());
  link.Purge();
  link.Drain();
  EXPECT_THAT(fossil.calls, ElementsAre("open 2", "speed 9600", "send hi", "purge", "drain"));
  EXPECT_THAT(internal.calls, IsEmpty());

  fossil.carrier = false;
  EXPECT_FALSE(link.Carrier());

  // Switching the driver without opening it gives a port that is not open.
  link.UseInternal();
  link.Send('z');
  EXPECT_THAT(internal.calls, IsEmpty());
  // Still "hi": the z went to neither driver, although the FOSSIL port was never closed.
  EXPECT_EQ(fossil.sent, "hi");
}

TEST(Link, CloseEndsTrafficAndReopenRestoresIt) {
  Link link;
  fakes::FakeLine line;
  // This binds the line and also opens port 1, which is the first "open 1" in the log below.
  fakes::ConnectFakeLine(link, line);
  link.Send('a');
  link.Close();
  link.Send('b');
  EXPECT_FALSE(link.Carrier());
  ASSERT_TRUE(link.Open(1));
  link.Send('c');
  EXPECT_EQ(line.sent, "ac");
  EXPECT_THAT(line.calls, ElementsAre("open 1", "send a", "close", "open 1", "send c"));
}

}  // namespace
