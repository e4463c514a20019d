// mfmonitor: the list of running nodes, and the session of a monitor attached to one node.
#include "monitor/mfmonitor.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "monitor/screenfilter.h"
#include "platform/dos/environment.h"
#include "platform/monitor/monitorclient.h"
#include "platform/monitor/monitorwire.h"
#include "platform/scancodes.h"
#include "platform/screen/cp437.h"
#include "platform/terminal/terminal.h"
#include "platform/usage.h"

namespace mfmonitor {

namespace {

using platform::MonitorClient;
using platform::MonitorType;

constexpr int kAnswerMs = 2000;  // how long a node may take to answer
constexpr uint8_t kScanAltD = platform::scan::OfAltLetter('D');
constexpr int kNoteRow = 26;  // the first row below the node's 25

constexpr const char* kUsage =
    "usage: mfmonitor          list the nodes running in this door directory\n"
    "       mfmonitor NODE     watch node NODE: its screen, and your keys as its sysop's\n"
    "       mfmonitor --help | --version | /?\n";

// A node's text as the sysop's terminal may show it: each byte as its code page 437 glyph, so
// that no control character a caller's name or a node's words hold reaches the terminal.
std::string Shown(std::string_view text, size_t width = 0) {
  std::string out;
  size_t count = 0;
  for (char c : text) {
    if (width > 0 && count == width) break;
    out += platform::Cp437Glyph(static_cast<uint8_t>(c));
    ++count;
  }
  if (count < width) out.append(width - count, ' ');
  return out;
}

std::optional<int> NodeNumber(std::string_view text) {
  int node = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), node);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || node < 1)
    return std::nullopt;
  return node;
}

// Asks one node for its list line; nullopt for a socket that no node listens on any more.
std::optional<ListedNode> AskNode(int node) {
  ListedNode listed;
  listed.node = node;
  auto connected = MonitorClient::Connect(node);
  if (!connected && connected.error().notRunning) return std::nullopt;
  if (!connected) {
    listed.caller = "(cannot connect: " + connected.error().reason + ")";
    return listed;
  }
  std::unique_ptr<MonitorClient> client = std::move(*connected);
  client->Send(MonitorType::kList, platform::kListWithTerminal);
  std::optional<platform::MonitorMessage> answer = client->Receive(kAnswerMs);
  if (answer && answer->type == MonitorType::kList &&
      platform::DecodeNodeStatus(answer->payload, listed.caller, listed.minutesLeft,
                                 listed.terminal)) {
    listed.answered = true;
  } else if (answer && answer->type == MonitorType::kRefused) {
    listed.caller = "(refused: " + answer->payload + ")";
  } else if (client->Closed() && !answer) {
    return std::nullopt;  // it went while we asked
  } else {
    listed.caller = "(not answering)";
  }
  return listed;
}

int List(std::ostream& out, std::ostream& err) {
  platform::Result<std::vector<int>, std::string> sockets = platform::MonitorSocketNodes();
  if (!sockets) {
    err << "mfmonitor: " << sockets.error() << "\n";
    return 1;
  }
  std::vector<ListedNode> nodes;
  for (int node : *sockets)
    if (std::optional<ListedNode> listed = AskNode(node)) nodes.push_back(*listed);
  out << FormatList(nodes);
  return 0;
}

// The line under the node's screen, drawn without moving the node's cursor or colours, and
// short of the terminal's last column, which would make it scroll.
std::string NoteLine(int node, int columns) {
  std::string text = " mfmonitor, node " + std::to_string(node) +
                     "  |  Ctrl-] detaches  |  ALT-D: your shell, in this terminal";
  if (columns > 1 && text.size() >= static_cast<size_t>(columns)) text.resize(columns - 1);
  return "\x1b"
         "7\x1b[" +
         std::to_string(kNoteRow) + ";1H\x1b[0;7m" + text +
         "\x1b[0m\x1b[K\x1b"
         "8";
}

// The sysop's shell, as the door names it: COMSPEC, else SHELL; none runs without either.
void RunShell(platform::Terminal& terminal, int node) {
  std::optional<std::string> shell = platform::CommandInterpreter();
  terminal.Suspend();
  if (shell) {
    std::printf("Node %d waits while this shell runs; exit the shell to go back to it.\n", node);
    std::fflush(stdout);
    platform::ExecuteOn(&terminal, *shell);
  }
  terminal.Resume();
}

enum class End { kDetached, kNodeEnded };

// The attached monitor: the node's frames to the terminal, the sysop's keys to the node. The
// note goes on the row below the node's screen whenever the terminal has that row, also once
// the sysop makes the window taller.
End Watch(MonitorClient& client, platform::Terminal& terminal, int node) {
  ScreenFilter filter;
  bool shellAsked = false;
  int columns = 0, rows = 0;
  terminal.Size(columns, rows);
  bool noteRow = rows >= kNoteRow;
  terminal.KeyReady();  // takes the terminal over
  if (noteRow) terminal.Write(NoteLine(node, columns));
  for (;;) {
    client.Wait(&terminal, 1000);
    int nowColumns = 0, nowRows = 0;
    terminal.Size(nowColumns, nowRows);
    if (nowColumns != columns || nowRows != rows) {
      columns = nowColumns;
      rows = nowRows;
      noteRow = rows >= kNoteRow;
      if (noteRow) terminal.Write(NoteLine(node, columns));
    }
    while (std::optional<platform::MonitorMessage> message = client.Next()) {
      if (message->type == MonitorType::kScreen) {
        terminal.Write(filter.Pass(message->payload));
        // A full frame clears the whole terminal, the note too.
        if (noteRow && message->payload.find("\x1b[2J") != std::string::npos)
          terminal.Write(NoteLine(node, columns));
      } else if (message->type == MonitorType::kShell) {
        // Only a shell that the sysop asked for here runs.
        if (shellAsked) RunShell(terminal, node);
        shellAsked = false;
        client.Send(MonitorType::kShellDone);
      }
    }
    if (client.Closed()) return End::kNodeEnded;
    std::string keys;
    bool quit = false;
    while (!quit && terminal.KeyReady()) {
      uint8_t code = terminal.TakeKey();
      if (code == 0) {
        uint8_t scan = terminal.TakeKey();
        keys += '\0';
        keys += static_cast<char>(scan);
        if (scan == kScanAltD) shellAsked = true;
      } else if (code == kQuitKey) {
        quit = true;
      } else {
        keys += static_cast<char>(code);
      }
    }
    if (!keys.empty()) client.Send(MonitorType::kKeys, keys);
    if (quit) return End::kDetached;
  }
}

int Attach(int node, std::ostream& out, std::ostream& err) {
  auto connected = MonitorClient::Connect(node);
  if (!connected && connected.error().notRunning) {
    err << "Node " << node << " is not running in this door directory.\n";
    return 1;
  }
  if (!connected) {
    err << "mfmonitor: " << connected.error().reason << "\n";
    return 1;
  }
  std::unique_ptr<MonitorClient> client = std::move(*connected);
  std::unique_ptr<platform::Terminal> terminal = platform::Terminal::Open();
  if (!terminal) {
    err << "mfmonitor: watching a node needs a terminal\n";
    return 1;
  }
  int columns, rows;
  terminal->Size(columns, rows);
  client->Send(MonitorType::kAttach, std::to_string(columns) + " " + std::to_string(rows));
  std::optional<platform::MonitorMessage> answer = client->Receive(kAnswerMs * 2);
  if (answer && answer->type == MonitorType::kRefused) {
    err << "Node " << node << " refused: " << Shown(answer->payload) << "\n";
    return 1;
  }
  if (!answer || answer->type != MonitorType::kAttached) {
    err << "Node " << node << " did not answer.\n";
    return 1;
  }
  out << "Watching node " << node << "; Ctrl-] detaches and leaves it running." << std::endl;
  End end = Watch(*client, *terminal, node);
  terminal.reset();  // the sysop's terminal back as it was, before the last line
  if (end == End::kNodeEnded) {
    out << "Node " << node << " has ended." << std::endl;
  } else {
    out << "Detached from node " << node << "; it goes on." << std::endl;
  }
  return 0;
}

}  // namespace

std::string FormatList(const std::vector<ListedNode>& nodes) {
  if (nodes.empty()) return "No node is running in this door directory.\n";
  std::string out = "Node  Caller                          Time left  Terminal\n";
  for (const ListedNode& n : nodes) {
    char number[16];
    std::snprintf(number, sizeof number, "%4d  ", n.node);
    out += number;
    if (n.answered) {
      char minutes[32];
      std::snprintf(minutes, sizeof minutes, "  %4d min", n.minutesLeft);
      out += Shown(n.caller, 30) + minutes;
      if (!n.terminal.empty()) out += "   " + Shown(n.terminal);
    } else {
      out += Shown(n.caller.substr(0, 72));
    }
    out += "\n";
  }
  return out;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (std::optional<std::string> answer = platform::HelpOrVersion(args, "mfmonitor", kUsage)) {
    out << *answer;
    return 0;
  }
  if (args.empty()) return List(out, err);
  if (args.size() == 1 && platform::AsksForUsage(args[0])) {
    out << kUsage;
    return 0;
  }
  std::optional<int> node = args.size() == 1 ? NodeNumber(args[0]) : std::nullopt;
  if (!node) {
    // The first parameter that is not a node's number, or the one after the number.
    err << platform::Refusal("mfmonitor", args[NodeNumber(args[0]) ? 1 : 0], kUsage);
    return 2;
  }
  return Attach(*node, out, err);
}

}  // namespace mfmonitor
