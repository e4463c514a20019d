// The monitor wing: a running node's screen and keyboard offered to mfmonitor: this wire format,
// the node's port, and mfmonitor's client. It uses the face's interface headers, the screen and
// terminal wings and the seam; system headers only in its .cpp files.
//
// The monitor's wire: the messages between a running node and mfmonitor over the node's socket.
// A message is one type byte, its payload's length in four bytes (most significant first) and
// the payload. A monitor's first message asks for the list line or to attach; from then on the
// node sends frames of its local screen and the monitor the sysop's keys.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Where a node's socket lies, relative to the door directory: the run directory, and in it one
// socket per node named by the node's number.
constexpr const char* kMonitorRunDir = ".moonflip-run";
std::string MonitorSocketPath(int node);
// Windows: node's pipe for the door directory dir (the same name from any path to it), and its
// marker file in the run directory, relative to the door directory.
std::string MonitorPipeName(const std::string& dir, int node);
std::string MonitorMarkerPath(int node);

enum class MonitorType : uint8_t {
  kList = 'L',       // monitor: tell me the visit (payload kListWithTerminal: with the caller's
                     // terminal); node: "caller TAB minutes left", then "TAB terminal" if asked
  kAttach = 'A',     // monitor: attach me; payload "COLUMNS ROWS" of its terminal
  kAttached = 'O',   // node: attached; payload the node's number
  kRefused = 'R',    // node: not for you (payload: why); the node closes the connection
  kScreen = 'S',     // node: the terminal bytes of one frame of the local screen
  kKeys = 'K',       // monitor: the sysop's keys as BIOS codes (a character, or 0 and a scan code)
  kShell = 'X',      // node: the sysop asked for a shell; run it in your terminal
  kShellDone = 'B',  // monitor: the shell has ended (or could not start)
};

struct MonitorMessage {
  MonitorType type;
  std::string payload;
  bool operator==(const MonitorMessage&) const = default;
};

// The largest payload either side accepts: a full frame of a 50-row screen fits many times.
constexpr size_t kMaxMonitorPayload = 1 << 20;

// The bytes of one message.
std::string EncodeMonitorMessage(MonitorType type, std::string_view payload = "");

// Collects the bytes that arrive and cuts them into messages. A length over the bound, or a
// type byte that names no message, breaks the stream for good: the connection is to be closed.
class MonitorReader {
 public:
  void Feed(std::string_view bytes);
  // The next whole message, if one has arrived.
  std::optional<MonitorMessage> Next();
  bool Broken() const { return broken_; }

 private:
  std::string held_;
  std::deque<MonitorMessage> ready_;
  bool broken_ = false;
};

// A list message's payload that asks for the caller's terminal too. Nodes of before it answer
// without the terminal, and monitors of before it ask with an empty payload, which gets the
// list line they know.
constexpr const char* kListWithTerminal = "terminal";

// The list line's payload, and back: the caller's name (which holds no TAB), the minutes left,
// and when withTerminal the caller's terminal. A payload without the terminal decodes with an
// empty one.
std::string EncodeNodeStatus(std::string_view caller, int minutesLeft, bool withTerminal = false,
                             std::string_view terminal = "");
bool DecodeNodeStatus(std::string_view payload, std::string& caller, int& minutesLeft,
                      std::string& terminal);

}  // namespace platform
