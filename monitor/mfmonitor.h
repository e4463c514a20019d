// mfmonitor: the sysop's seat at a running node. Map of the folder:
//
//   mfmonitor.h    the program: the list of running nodes, and watching one node
//   screenfilter.h what of a node's frames reaches the sysop's terminal
//
// Without arguments it lists the nodes running in the door directory (the current directory);
// with a node's number it shows that node's local screen live and sends the sysop's keys to it
// as the keys of the node's own keyboard, until the quit key detaches.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace mfmonitor {

// Ctrl-]: detaches from the node. No key of the door uses it.
constexpr uint8_t kQuitKey = 0x1D;

// One node of the list.
struct ListedNode {
  int node = 0;
  std::string caller;  // or, in brackets, why the node said nothing of its visit
  int minutesLeft = 0;
  bool answered = false;
  std::string terminal;  // the caller's terminal, as the node tells it (empty: not told)
};

// The list as printed: a heading and one line per node, or a line that says none runs.
std::string FormatList(const std::vector<ListedNode>& nodes);

// Runs the program with its arguments; returns its exit code (0 done, 1 failed, 2 bad usage).
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace mfmonitor
