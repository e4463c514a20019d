// The process's environment variables set and removed by a test the same way on every system,
// so that both the C library's getenv and a program that the test starts see the change.
#pragma once
#include <stdlib.h>

#include <optional>
#include <string>

namespace fakes {

inline std::optional<std::string> Variable(const char* name) {
  const char* value = ::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// Sets the variable, or removes it when there is no value. On Windows _putenv_s changes the C
// library's copy and the system's, which a started program inherits; an empty value removes the
// variable there, so a test gives no empty values.
inline void SetVariable(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
  ::_putenv_s(name, value ? value->c_str() : "");
#else
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
#endif
}

// A variable set for as long as the object lives, and put back as it was after.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<std::string>& value)
      : name_(name), old_(Variable(name)) {
    SetVariable(name, value);
  }
  ~ScopedVariable() { SetVariable(name_.c_str(), old_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace fakes
