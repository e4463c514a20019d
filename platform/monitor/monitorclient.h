// mfmonitor's side of the nodes' sockets: which nodes of the door directory (the current
// directory) have one, a connection to one node, and the wait of an attached monitor over that
// connection and the sysop's terminal. On Windows the same over the nodes' named pipes, listed
// by their marker files in the run directory (see monitorport.h).
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/face/syslocal.h"
#include "platform/monitor/monitorwire.h"
#include "platform/result.h"

namespace platform {

class Terminal;

// The numbers of the nodes that have a socket in the run directory, in order; a socket may be
// stale (its node killed), which only a connection tells. The error says why the run directory
// could not be read; a door directory without one has no nodes and no error.
Result<std::vector<int>, std::string> MonitorSocketNodes();

// The node's number in the name of a run directory's entry, "nodeN" and suffix (".sock"), or 0
// when the name is no node's.
int MonitorNodeOfName(std::string_view name, std::string_view suffix);

class MonitorClient {
 public:
  // Why no connection to a node was made.
  struct NotConnected {
    bool notRunning = false;  // no socket, or one that no node listens on any more
    std::string reason;       // why the socket could not be reached
  };
  // Connects to node's socket.
  static Result<std::unique_ptr<MonitorClient>, NotConnected> Connect(int node);
  ~MonitorClient();
  MonitorClient(const MonitorClient&) = delete;
  MonitorClient& operator=(const MonitorClient&) = delete;

  // Sends one message whole; false when the node has gone (what it sent before is still read).
  bool Send(MonitorType type, std::string_view payload = "");
  // Waits at most timeoutMs for what the node sends and, with a terminal, for the sysop's keys
  // (ended early by a pending ESC's time-out); the node's messages are then in Next.
  void Wait(Terminal* terminal, int timeoutMs);
  std::optional<MonitorMessage> Next();
  // Waits at most timeoutMs for the node's next message; none when it closed or kept silent.
  std::optional<MonitorMessage> Receive(int timeoutMs);
  // The node has closed the connection, or sent what is no message.
  bool Closed() const { return closed_; }

 private:
  void ReadAvailable();

  // The system's connection to the node: a socket, or the pipe's handle and its read in flight.
  explicit MonitorClient(sys::LocalLinkPtr link);
  sys::LocalLinkPtr link_;
  bool closed_ = false;      // nothing more comes from the node
  bool sendFailed_ = false;  // nothing more goes to it
  MonitorReader in_;
};

}  // namespace platform
