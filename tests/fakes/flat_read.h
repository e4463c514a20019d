// A file read's result laid out flat for tests: its DOS code (kOk when it succeeded), its bytes
// ("" for a failed read), whether it was cut short, and the errno behind a failure.
#pragma once
#include <string>

#include "platform/dos/files.h"

namespace fakes {

struct FlatRead {
  platform::IoError error = platform::kOk;
  std::string bytes;
  bool cutShort = false;
  int sysError = 0;
};

inline FlatRead Flat(const platform::ReadResult& r) {
  if (!r) return FlatRead{r.error().code, "", false, r.error().sysError};
  return FlatRead{platform::kOk, r->bytes, r->cutShort, 0};
}

}  // namespace fakes
