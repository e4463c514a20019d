// A fresh directory that is the current directory while the object lives, removed afterwards:
// the door directory of a test. A test fixture may derive from it (beside testing::Test) to have
// the directory for each test and its helpers at hand.
#pragma once
#include <stdlib.h>
#ifdef _WIN32
#include <process.h>
#endif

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
#ifdef _WIN32
    // No mkdtemp on Windows: a name of the process and a counter, made until one is new.
    static unsigned counter = 0;
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
      std::filesystem::path candidate =
          base / ("moonflip-test." + std::to_string(::_getpid()) + "." + std::to_string(counter++));
      if (std::filesystem::create_directory(candidate)) {
        path_ = candidate.string();
        break;
      }
    }
#else
    char pattern[] = "/tmp/moonflip-test.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("no scratch directory");
    path_ = pattern;
#endif
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScratchDir() {
    std::filesystem::current_path(old_);
#ifdef _WIN32
    // Windows deletes no read-only file: a test's read-only files are made writable first.
    std::error_code ignored;
    for (const auto& e : std::filesystem::recursive_directory_iterator(path_, ignored)) {
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, ignored);
    }
#endif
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
