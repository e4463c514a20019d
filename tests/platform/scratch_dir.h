// A test fixture that works in a fresh current directory.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "fakes/scratch_dir.h"

namespace testing_support {

// GoogleTest makes a new fixture object for each test, so no test sees another's files. A derived
// fixture with its own SetUp must call this one first, or dir_ stays empty.
class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = std::make_unique<fakes::ScratchDir>();
    dir_ = scratch_->Path();
  }
  void TearDown() override { scratch_.reset(); }

  static void Put(const std::string& path, const std::string& bytes) {
    fakes::ScratchDir::Put(path, bytes);
  }
  static std::string Slurp(const std::string& path) { return fakes::ScratchDir::Slurp(path); }
  // The default path lists the current directory.
  static std::set<std::string> Entries(const std::string& path = ".") {
    return fakes::ScratchDir::Entries(path);
  }

  std::string dir_;

 private:
  std::unique_ptr<fakes::ScratchDir> scratch_;
};

}  // namespace testing_support
