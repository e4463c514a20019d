// A test fixture whose current directory is a fresh door directory.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "fakes/scratch_dir.h"

class InTempDir : public testing::Test {
 protected:
  static void WriteFile(const std::string& name, const std::string& bytes) {
    fakes::ScratchDir::Put(name, bytes);
  }
  static std::string ReadFile(const std::string& name) { return fakes::ScratchDir::Slurp(name); }
  static bool Exists(const std::string& name) { return fakes::ScratchDir::Exists(name); }

 private:
  fakes::ScratchDir dir_;
};
