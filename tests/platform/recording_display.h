// A display that logs each call as a word, for tests of the order of flushes, hand-overs and
// restores.
#pragma once
#include <string>
#include <vector>

#include "platform/devices.h"

namespace testing_support {

class RecordingDisplay : public platform::Display {
 public:
  explicit RecordingDisplay(std::vector<std::string>& log) : log_(log) {}
  void Render(const platform::TextScreen&) override { log_.push_back("render"); }
  void Bell() override { log_.push_back("bell"); }
  void Suspend() override { log_.push_back("suspend"); }
  void Resume() override { log_.push_back("resume"); }
  void Restore() override { log_.push_back("restore"); }
  int TallRows() override { return 50; }

 private:
  std::vector<std::string>& log_;
};

}  // namespace testing_support
