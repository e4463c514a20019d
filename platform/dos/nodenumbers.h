// A door server's node numbers: each node that no sysop numbered takes the lowest number from 1
// to 255 that no running node holds, and holds it for its life.
//
// A number is held by a lock on its own lock file in the door directory's run directory
// (node7.lock): a POSIX record lock, on Windows a LockFileEx lock, of the kind the standings'
// commits are made under, so that it holds between the machines that share a door directory as
// far as the commits' locks do. The system drops the lock when the node's process ends, however
// it ends (a kill included), so a number is never lost to a node that is gone; the files stay,
// empty, for the next nodes.
#pragma once
#include <cstdint>
#include <string>

#include "platform/result.h"

namespace platform {

// The run directory in the door directory: the same as the monitor's sockets'.
constexpr const char* kNodeRunDir = ".moonflip-run";
constexpr int kMaxServerNodes = 255;

// Why a node got no number: every number is held, or a lock file or the run directory could not
// be had (the path and the system's reason).
struct NoNodeNumber {
  bool allBusy = false;
  std::string reason;  // when not allBusy
};
class NodeNumberLock;
// Takes the lowest free number in doorDir's run directory, making the directory when missing.
Result<NodeNumberLock, NoNodeNumber> TakeNodeNumber(const std::string& doorDir = ".");

// A node number held until this object goes, or is given back (none: number 0).
class NodeNumberLock {
 public:
  NodeNumberLock() = default;
  ~NodeNumberLock();
  NodeNumberLock(NodeNumberLock&& other) noexcept;
  NodeNumberLock& operator=(NodeNumberLock&& other) noexcept;
  NodeNumberLock(const NodeNumberLock&) = delete;
  NodeNumberLock& operator=(const NodeNumberLock&) = delete;

  int Number() const { return number_; }
  // Lets another node take the number.
  void GiveBack();

 private:
  friend Result<NodeNumberLock, NoNodeNumber> TakeNodeNumber(const std::string& doorDir);
  int number_ = 0;
  intptr_t handle_ = -1;  // a descriptor, or on Windows a HANDLE
};

}  // namespace platform
