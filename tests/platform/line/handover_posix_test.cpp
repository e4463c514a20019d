// A caller's line handed to another program over a real socket pair: the program writes on the
// inherited descriptor, and the line is hung up after it, whether or not it started. The test
// holds the caller's end.
#include "platform/line/handover.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

// Everything the caller's end receives until the connection ends.
std::string ReadToEnd(int fd) {
  std::string got;
  char buffer[256];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
  return got;
}

TEST(HandOver, TheProgramWritesOnTheInheritedLineAndTheLineEndsAfterIt) {
  int ends[2];
  // Close-on-exec, as every socket of the door is: only the hand-over lets the program have it.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  const std::string fd = std::to_string(ends[0]);
  platform::Result<int, std::string> result = platform::HandOverAndWait(
      ends[0], {"/bin/sh", "-c", "printf 'on line %s' " + fd + " >&" + fd + "; exit 7"});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, 7);
  EXPECT_EQ(ReadToEnd(ends[1]), "on line " + fd);
  close(ends[1]);
}

TEST(HandOver, AProgramThatCannotStartIsToldAndTheLineStillEnds) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  platform::Result<int, std::string> result =
      platform::HandOverAndWait(ends[0], {"/nonexistent/moonflip", "-x"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "No such file or directory");
  EXPECT_EQ(ReadToEnd(ends[1]), "");
  close(ends[1]);
}

}  // namespace
