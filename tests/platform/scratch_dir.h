// A fresh directory that a test works in as its current directory, removed afterwards.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace testing_support {

class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/mfplat.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }

  // Creates a file with these bytes (directories along the way too).
  void Put(const std::string& path, const std::string& bytes) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Every entry of a directory of the scratch directory.
  std::set<std::string> Entries(const std::string& path = ".") {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path)) {
      names.insert(e.path().filename().string());
    }
    return names;
  }

  std::string dir_;
  std::filesystem::path old_;
};

}  // namespace testing_support
