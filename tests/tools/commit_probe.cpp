// One commit of the standings' files, or a look at them under the lock, for the tests that kill
// a commit at each of its system calls (strace's fault injection) and check what the next holder
// of the lock finds. It writes nothing to its standard output while it commits, so that every
// write it makes is one of the commit's.
//
//   commit_probe write TAG   MOONFLIP.DAT, MOONFLIP.USR and CHAMPION.DAT hold "TAG NAME"; the
//                            month stamp holds "TAG" when TAG is "old", and is deleted otherwise
//   commit_probe read        each of the four files as the next holder reads it: NAME=BYTES or
//                            NAME=- for a file not there, one a line
// The exit code is 0, or the run-time error's code with its note on standard error.
#include <cstdio>
#include <string>

#include "platform/dos/files.h"
#include "platform/dos/lockedfiles.h"
#include "platform/program.h"

namespace {

constexpr const char* kFiles[] = {"MOONFLIP.DAT", "MOONFLIP.USR", "CHAMPION.DAT", "MOONFLIP.TIM"};

void Check(platform::IoError error) {
  if (error != platform::kOk && error != platform::kFileNotFound) platform::RunError(error);
}

void Write(const std::string& tag) {
  platform::LockedFiles files(platform::kDataLockFile);
  for (const char* name : kFiles) {
    if (std::string(name) != "MOONFLIP.TIM") {
      Check(platform::CodeOf(files.Write(name, tag + " " + name)));
    } else if (tag == "old") {
      Check(platform::CodeOf(files.Write(name, tag)));
    } else {
      Check(platform::CodeOf(files.Delete(name)));
    }
  }
  Check(platform::CodeOf(files.Commit()));
}

void Read() {
  std::string out;
  {
    platform::LockedFiles files(platform::kDataLockFile);
    for (const char* name : kFiles) {
      platform::ReadResult r = files.Read(name);
      Check(platform::CodeOf(r));
      out += std::string(name) + "=" + (r ? r->bytes : "-") + "\n";
    }
  }
  std::fputs(out.c_str(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  try {
    if (mode == "write" && argc == 3) {
      Write(argv[2]);
    } else if (mode == "read" && argc == 2) {
      Read();
    } else {
      std::fputs("usage: commit_probe write TAG | commit_probe read\n", stderr);
      return 2;
    }
  } catch (const platform::HaltRequest& h) {
    std::fprintf(stderr, "run-time error %d: %s\n", h.exitCode, h.note.c_str());
    return h.exitCode;
  }
  return 0;
}
