// A door server's node numbers, over the lock file primitives.
#include "platform/dos/nodenumbers.h"

#include <optional>
#include <string>
#include <utility>

#include "platform/face/sysfiles.h"
#include "platform/result.h"

namespace platform {

NodeNumberLock::~NodeNumberLock() { GiveBack(); }

// The source is left as a default-constructed lock is, with number 0 and handle -1, so that its
// destructor does not release the number now held here.
NodeNumberLock::NodeNumberLock(NodeNumberLock&& other) noexcept
    : number_(std::exchange(other.number_, 0)), handle_(std::exchange(other.handle_, -1)) {}

NodeNumberLock& NodeNumberLock::operator=(NodeNumberLock&& other) noexcept {
  if (this != &other) {
    // The number held so far is released before the other is taken over; without the self check,
    // an object assigned to itself would lose its own.
    GiveBack();
    number_ = std::exchange(other.number_, 0);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

// Clearing the handle makes a second call do nothing, so the destructor may follow an explicit
// call.
void NodeNumberLock::GiveBack() {
  if (handle_ != sys::kNoFile) sys::Unlock(handle_, sys::kNoFile);
  handle_ = sys::kNoFile;
  number_ = 0;
}

Result<NodeNumberLock, NoNodeNumber> TakeNodeNumber(const std::string& doorDir) {
  const std::string runDir = doorDir == "." ? kNodeRunDir : sys::Join(doorDir, kNodeRunDir);
  if (sys::Done made = sys::MakeRunDirectory(runDir); !made) {
    return Fail(NoNodeNumber{false, runDir + ": " + made.error().reason});
  }
  // Taking the lock is itself the test for a free number, with no gap between check and claim.
  // With 1 and 2 held, the loop passes both and returns 3.
  for (int number = 1; number <= kMaxServerNodes; ++number) {
    const std::string path = sys::Join(runDir, "node" + std::to_string(number) + ".lock");
    Result<sys::FileHandle, sys::Fault> opened = sys::OpenLockFile(path);
    Result<std::optional<sys::FileHandle>, sys::Fault> locked =
        opened ? sys::TryLockWhole(*opened) : Fail(opened.error());
    // A file that cannot be locked at all is no free number, and no proof of a held one.
    if (!locked) {
      return Fail(NoNodeNumber{false, path + ": cannot be locked: " + locked.error().reason});
    }
    // An empty optional means that another holder has this number, so the next is tried.
    if (*locked) {
      NodeNumberLock lock;
      lock.number_ = number;
      lock.handle_ = **locked;
      return lock;
    }
  }
  return Fail(NoNodeNumber{true, ""});
}

}  // namespace platform
