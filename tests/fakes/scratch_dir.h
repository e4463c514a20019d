// A fresh directory that is the current directory while the object lives, removed afterwards:
// the door directory of a test. A test fixture may derive from it (beside testing::Test) to have
// the directory for each test and its helpers at hand.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

namespace fakes {

class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/moonflip-test.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("no scratch directory");
    path_ = pattern;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScratchDir() {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(path_);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return path_; }
  // A name inside the directory.
  std::filesystem::path Path(const std::string& name) const {
    return std::filesystem::path(path_) / name;
  }
  // Creates a file with these bytes (directories along the way too).
  static void Put(const std::string& name, const std::string& bytes) {
    std::filesystem::path p(name);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream(name, std::ios::binary) << bytes;
  }
  // A file's bytes; empty when it is not there.
  static std::string Slurp(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static bool Exists(const std::string& name) { return std::filesystem::exists(name); }
  // Every entry of a directory.
  static std::set<std::string> Entries(const std::string& dir = ".") {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      names.insert(e.path().filename().string());
    return names;
  }

 private:
  std::string path_;
  std::filesystem::path old_;
};

}  // namespace fakes
