// The platform's results laid out flat for tests, so that an expectation reads as a value. A file
// read's: its DOS code (kOk when it succeeded), its bytes ("" for a failed read), whether it was
// cut short, and the errno behind a failure.
#pragma once
#include <string>

#include "platform/dos/files.h"
#include "platform/program.h"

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

// The text that the run-time error of a failed file service shows beneath its line; "" for a
// success.
template <typename T>
std::string NoteOf(const platform::Result<T, platform::FileError>& r) {
  if (r) return "";
  try {
    platform::RunError(r.error());
  } catch (const platform::HaltRequest& h) {
    return h.note;
  }
  return "no halt";
}

// The words of a failure, "" for a success (a log line's append).
inline std::string FailureOf(const platform::Result<void, std::string>& r) {
  return r ? std::string() : r.error();
}

// The errno of a failure, 0 for a success (a lock file's write).
inline int ErrnoOf(const platform::Result<void, int>& r) {
  return r ? 0 : r.error();
}

}  // namespace fakes
