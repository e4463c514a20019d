// A line over real descriptors: a socket pair, a TCP connection on the loopback, and pipes.
// The test holds the caller's end.
#include "platform/line/fdline.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "fakes/host_line.h"
#include "fakes/line_steps.h"

namespace {

using fakes::PutWhileRoom;
using fakes::TakeAll;
using platform::FdLine;

// What one read takes from fd, waiting a moment for it; empty when nothing comes.
std::string ReadSome(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 50) <= 0) return "";
  char buffer[65536];
  ssize_t n = read(fd, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
}

class SocketPair : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
  void TearDown() override {
    if (fds[1] >= 0) close(fds[1]);
  }
  int fds[2] = {-1, -1};  // the door's end (owned by the line), the caller's end
};

TEST_F(SocketPair, BytesBothWaysAndAWholeScreenInOneWrite) {
  FdLine line(fds[0], fds[0], true);
  EXPECT_FALSE(line.ByteReady());
  EXPECT_TRUE(line.Interest().input);
  ASSERT_EQ(write(fds[1], "hello", 5), 5);
  line.InputMayWait(true);  // as the machine's wait finds it
  ASSERT_TRUE(line.ByteReady());
  // Unread input does not wake the machine's wait again.
  EXPECT_FALSE(line.Interest().input);
  EXPECT_EQ(TakeAll(line), "hello");
  EXPECT_TRUE(line.Interest().input);

  std::string screen(4000, 'x');
  for (size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<char>('A' + i % 26);
  EXPECT_EQ(PutWhileRoom(line, screen), screen.size());
  EXPECT_TRUE(line.Interest().output);
  EXPECT_EQ(ReadSome(fds[1]), "");  // nothing leaves before the flush
  line.Flush();
  EXPECT_FALSE(line.Interest().output);
  EXPECT_EQ(ReadSome(fds[1]), screen);  // one read takes it all: it left in one write
  EXPECT_TRUE(line.Carrier());
}

TEST_F(SocketPair, EndOfFileDropsTheCarrierAndLaterOutputIsDiscarded) {
  FdLine line(fds[0], fds[0], true);
  ASSERT_EQ(write(fds[1], "bye", 3), 3);
  close(fds[1]);
  fds[1] = -1;
  EXPECT_EQ(TakeAll(line), "bye");  // what came before the end still arrives
  line.InputMayWait(true);          // the machine's wait finds the end
  EXPECT_FALSE(line.ByteReady());
  EXPECT_FALSE(line.Carrier());
  for (int i = 0; i < 100000; ++i) {  // far more than the buffer: never held back
    ASSERT_TRUE(line.OutputRoom());
    line.PutOutput('z');
  }
  line.Flush();
  EXPECT_FALSE(line.Interest().output);
  EXPECT_FALSE(line.Interest().input);
}

// The line reads only while input may be waiting: at the start, once the machine's wait has
// found input, after output (which the caller may answer) and after a read that filled the
// buffer; never again after a read that found all there was, until one of those.
TEST_F(SocketPair, ReadsOnlyWhileInputMayBeWaiting) {
  FdLine line(fds[0], fds[0], true);
  EXPECT_FALSE(line.ByteReady());  // the first look reads, and finds nothing
  ASSERT_EQ(write(fds[1], "ab", 2), 2);
  EXPECT_FALSE(line.ByteReady());  // nothing told it that input came
  line.InputMayWait(true);
  EXPECT_EQ(TakeAll(line), "ab");

  ASSERT_EQ(write(fds[1], "cd", 2), 2);
  line.InputMayWait(false);  // the machine's wait is about to look itself
  EXPECT_FALSE(line.ByteReady());
  line.PutOutput('?');  // a question to the caller: the answer may come without a wait
  EXPECT_EQ(TakeAll(line), "cd");

  // A read that fills the buffer may have left more behind, and the next one looks.
  const std::string flood(FdLine::kInputBuffer + 10, 'f');
  ASSERT_EQ(write(fds[1], flood.data(), flood.size()), static_cast<ssize_t>(flood.size()));
  line.InputMayWait(true);
  EXPECT_EQ(TakeAll(line), flood);
}

TEST_F(SocketPair, AReaderThatStopsReadingHoldsTheSenderBackWithoutBlocking) {
  int small = 4096;
  setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  FdLine line(fds[0], fds[0], true);
  std::string flood(1 << 20, 'f');
  size_t put = PutWhileRoom(line, flood);  // each full buffer is flushed as far as it goes
  EXPECT_LT(put, flood.size());
  EXPECT_GE(put, FdLine::kOutputBuffer);
  EXPECT_FALSE(line.OutputRoom());
  EXPECT_TRUE(line.Interest().output);
  line.Flush();  // returns at once: the descriptor takes nothing more
  EXPECT_FALSE(line.OutputRoom());
  EXPECT_TRUE(line.Carrier());

  // Once the caller reads again, there is room again and every byte arrives in order.
  std::string received;
  while (received.size() < put) {
    received += ReadSome(fds[1]);
    line.Flush();
  }
  EXPECT_EQ(received, flood.substr(0, put));
  EXPECT_TRUE(line.OutputRoom());
}

// A purge drops what the descriptor has not taken yet: the caller gets what the kernel took
// before it, then what comes after it.
TEST_F(SocketPair, APurgeDropsWhatTheDescriptorHasNotTaken) {
  int small = 4096;
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  FdLine line(fds[0], fds[0], true);
  const std::string listing(FdLine::kOutputBuffer, 'l');
  ASSERT_EQ(PutWhileRoom(line, listing), listing.size());
  line.Flush();  // as far as the kernel takes it
  ASSERT_TRUE(line.Interest().output);
  line.PurgeOutput();
  EXPECT_FALSE(line.Interest().output);
  ASSERT_EQ(PutWhileRoom(line, "END"), 3u);
  std::string received;
  for (int i = 0; i < 100 && received.find("END") == std::string::npos; ++i) {
    line.Flush();
    received += ReadSome(fds[1]);
  }
  ASSERT_GE(received.size(), 3u);
  const size_t taken = received.size() - 3;
  EXPECT_LT(taken, listing.size());
  EXPECT_EQ(received, std::string(taken, 'l') + "END");
}

// A TCP connection on the loopback whose caller's side is reset.
TEST(FdLineTcp, AResetConnectionDropsTheCarrier) {
  int caller = socket(AF_INET, SOCK_STREAM, 0);
  int door = -1;
  {
    fakes::Listener listener;
    ASSERT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&listener.address),
                      sizeof listener.address),
              0);
    door = accept(listener.fd, nullptr, nullptr);
  }
  ASSERT_GE(door, 0);

  FdLine line(door, door, true);
  EXPECT_TRUE(line.Carrier());
  linger reset{1, 0};  // closing with a zero linger sends a reset
  setsockopt(caller, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(caller);
  for (int i = 0; i < 200 && line.Carrier(); ++i) {
    line.ByteReady();
    usleep(5000);
  }
  EXPECT_FALSE(line.Carrier());
}

// Standard input and output on pipes: two descriptors, each with its flags put back.
TEST(FdLinePipes, ReadsOneWritesTheOtherAndPutsTheFlagsBack) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  int inFlags = fcntl(in[0], F_GETFL), outFlags = fcntl(out[1], F_GETFL);
  {
    FdLine line(in[0], out[1], false);
    EXPECT_NE(fcntl(in[0], F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(out[1], F_GETFL) & O_NONBLOCK, 0);
    platform::Line::WaitInterest want = line.Interest();
    EXPECT_EQ(want.fd, in[0]);
    EXPECT_EQ(want.outputFd, out[1]);

    ASSERT_EQ(write(in[1], "ok", 2), 2);
    EXPECT_EQ(TakeAll(line), "ok");
    PutWhileRoom(line, "sent");
    line.Flush();
    EXPECT_EQ(ReadSome(out[0]), "sent");
  }
  EXPECT_EQ(fcntl(in[0], F_GETFL), inFlags);
  EXPECT_EQ(fcntl(out[1], F_GETFL), outFlags);
  for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
}

TEST(FdLinePipes, EndOfInputOrAGoneReaderOfOutputDropsTheCarrier) {
  {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    FdLine line(in[0], out[1], true);
    close(in[1]);
    EXPECT_FALSE(line.ByteReady());
    EXPECT_FALSE(line.Carrier());
    close(out[0]);
  }
  {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    FdLine line(in[0], out[1], true);
    close(out[0]);  // the reader of the door's output is gone: EPIPE, and the test lives on
    PutWhileRoom(line, "lost");
    line.Flush();
    EXPECT_FALSE(line.Carrier());
    close(in[1]);
  }
}

TEST(FdLine, ADescriptorThatIsNotOpenIsNoLine) {
  FdLine line(1000, 1000, false);
  EXPECT_FALSE(line.Carrier());
  EXPECT_FALSE(line.ByteReady());
  EXPECT_EQ(line.Interest().fd, -1);
}

}  // namespace
