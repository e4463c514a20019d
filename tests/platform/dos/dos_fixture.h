// What the dos wing's tests on each system share: the lock names every system refuses, and the
// lines that many writers append to one log at once, with the check of the log they leave.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "platform/dos/files.h"

namespace dos_testing {

// A lock the door refuses: the run-time error's code and the note it leaves.
struct RefusedLock {
  const char* name;
  int code;
  const char* note;
};

// Refused on every system: a lock in a folder that is not there, and one where the folder NODE1
// holds a folder MOONFLIP.LCK.
inline const RefusedLock kRefusedEverywhere[] = {
    {"nodir\\moonflip.lck", platform::kPathNotFound,
     "nodir\\moonflip.lck: cannot be locked: No such file or directory"},
    {"node1\\moonflip.lck", platform::kAccessDenied,
     "node1\\moonflip.lck: cannot be locked: Is a directory"},
};

// Writer w's line n: long, so that a split write would show.
inline std::string WriterLine(int w, int n) {
  return "w" + std::to_string(w) + " " + std::to_string(n) + " " + std::string(150, 'x');
}

// Every line of the log whole, as WriterLine wrote it, none lost, and each writer's lines in
// their order.
inline void ExpectWritersLinesWhole(const std::string& log, int writers, int lines) {
  const std::string pad(150, 'x');
  std::istringstream in(log);
  std::map<int, int> next;  // each writer's next line number
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    int w = -1, n = -1;
    char rest[200] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "w%d %d %199s", &w, &n, rest), 3) << line;
    ASSERT_EQ(rest, pad) << line;
    EXPECT_EQ(n, next[w]++) << line;
  }
  EXPECT_EQ(count, writers * lines);
}

}  // namespace dos_testing
