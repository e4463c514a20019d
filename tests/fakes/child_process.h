// Windows has no fork: a test that needs a second process starts this test program again, which
// then runs one named part and ends with its result as exit code instead of running the tests.
//
//   MOONFLIP_CHILD_PART(HoldLock) { ...; return 0; }   // at namespace scope in a test file
//   fakes::Child child = fakes::StartChild("HoldLock", {{"MF_ARG", "x"}});
//   EXPECT_EQ(child.Wait(), 0);
//
// The variables given are set in the child's environment (and are gone from this one after).
#pragma once
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fakes {

inline std::map<std::string, std::function<int()>>& ChildParts() {
  static std::map<std::string, std::function<int()>> parts;
  return parts;
}

constexpr const char* kChildPartVariable = "MOONFLIP_TEST_CHILD_PART";

// Runs before the first test: in a child, the part named in the environment runs and ends the
// process with its result.
class ChildDispatcher : public testing::Environment {
 public:
  void SetUp() override {
    const char* name = std::getenv(kChildPartVariable);
    if (name == nullptr) return;
    auto it = ChildParts().find(name);
    std::fflush(stdout);
    ::ExitProcess(it == ChildParts().end() ? 125u : static_cast<UINT>(it->second()));
  }
};

struct ChildPart {
  ChildPart(const char* name, std::function<int()> part) {
    static bool installed = [] {
      testing::AddGlobalTestEnvironment(new ChildDispatcher);
      return true;
    }();
    (void)installed;
    ChildParts()[name] = std::move(part);
  }
};

#define MOONFLIP_CHILD_PART(name)                                       \
  static int ChildPart_##name();                                        \
  static ::fakes::ChildPart childPart_##name(#name, &ChildPart_##name); \
  static int ChildPart_##name()

class Child {
 public:
  explicit Child(HANDLE process = nullptr) : process_(process) {}
  Child(Child&& other) noexcept : process_(std::exchange(other.process_, nullptr)) {}
  ~Child() {
    if (process_ != nullptr) {
      ::TerminateProcess(process_, 1);
      ::CloseHandle(process_);
    }
  }
  bool Started() const { return process_ != nullptr; }
  // The child's exit code once it has ended; -1 when it did not start or is still running
  // after the time given.
  int Wait(DWORD ms = 60000) {
    if (process_ == nullptr || ::WaitForSingleObject(process_, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    ::CloseHandle(process_);
    process_ = nullptr;
    return static_cast<int>(code);
  }
  bool Running() const {
    return process_ != nullptr && ::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
  }

 private:
  HANDLE process_;
};

inline Child StartChild(const std::string& part,
                        const std::vector<std::pair<std::string, std::string>>& variables = {}) {
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::vector<std::pair<std::string, std::string>> all = variables;
  all.emplace_back(kChildPartVariable, part);
  for (const auto& [name, value] : all) ::SetEnvironmentVariableA(name.c_str(), value.c_str());
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\"";
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION info{};
  BOOL ok = ::CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &start, &info);
  for (const auto& [name, value] : all) ::SetEnvironmentVariableA(name.c_str(), nullptr);
  if (!ok) return Child();
  ::CloseHandle(info.hThread);
  return Child(info.hProcess);
}

// A variable of the child's environment, empty when unset.
inline std::string ChildArgument(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace fakes
#endif
