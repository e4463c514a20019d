/*
 * Turns mftry's parameters into options or a ready answer, and builds the two texts that hand a
 * caller to the door. ReadCommandLine tries each parameter as a node, then as a listening address,
 * with NumberIn checking the numbers for both. Door32Sys and DoorCommand each name the socket and
 * the node, so one trial must give both the same pair. Nothing here opens a socket or writes a
 * file.
 */
#include "trial/mftry.h"

#include <charconv>
#include <string_view>

namespace mftry {

const char* const kUsage =
    "usage: mftry [/NNODE] [[HOST:]PORT]\n"
    "       mftry --help | --version | /?\n"
    "\n"
    "Tries the Moonflip door with a caller of your own, as a Windows BBS runs it. Start it in\n"
    "the door directory (the current directory), whose MOONFLIP.CTL says BBSTYPE DOOR32\n"
    "(mfconfig's BBS type 10). It waits for one telnet caller on HOST:PORT (127.0.0.1:2323\n"
    "unless given; port 0 takes a free one and names it), writes DOOR32.SYS there for that\n"
    "caller, and starts moonflip.exe of its own folder as node NODE (1 unless given) in this\n"
    "window, the door speaking telnet to the caller. Call it from another window with\n"
    "\"telnet 127.0.0.1 2323\". When the door ends, mftry hangs up and ends with the door's exit\n"
    "code; it ends with 1 when it cannot wait for a caller, write DOOR32.SYS or start the door,\n"
    "and says why.\n";

namespace {

// A whole decimal number within [low, high], or nothing.
std::optional<int> NumberIn(std::string_view text, int low, int high) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Overflow sets error, and the end check refuses trailing characters, so "23x" is not read as
  // 23.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

// [HOST:]PORT into the options; false when it is not one. A host in brackets is an IPv6
// address ("[::1]:2323").
bool ReadListen(std::string_view text, Options& o) {
  std::string_view host, port = text;
  // The last colon splits host from port: "[::1]:2323" gives "[::1]" and "2323". A bare "::1"
  // gives host ":" and port "1", and the colon left in the host refuses it.
  size_t colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
      return false;  // an IPv6 address without its brackets
    }
    if (host.empty()) return false;
  }
  std::optional<int> number = NumberIn(port, 0, 65535);
  if (!number) return false;
  // Options change only once both parts have passed, so a refused text leaves them as they were; a
  // port alone keeps the default host.
  if (colon != std::string_view::npos) o.host = std::string(host);
  o.port = *number;
  return true;
}

}  // namespace

CommandLine ReadCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  if (std::optional<std::string> answer = platform::HelpOrVersion(args, "mftry", kUsage)) {
    line.answer = platform::UsageAnswer{0, *answer, ""};
    return line;
  }
  bool nodeSaid = false, listenSaid = false;
  for (const std::string& arg : args) {
    if (platform::AsksForUsage(arg)) {
      line.answer = platform::UsageAnswer{0, kUsage, ""};
      return line;
    }
    std::string_view a = arg;
    bool taken = false;
    // A second "/N5" skips this branch and is refused below, as ReadListen finds no port in it.
    // "/N0" enters but is out of range, so it stays untaken.
    if (a.size() > 2 && a[0] == '/' && (a[1] == 'N' || a[1] == 'n') && !nodeSaid) {
      if (std::optional<int> node = NumberIn(a.substr(2), 1, 255)) {
        line.options.node = *node;
        nodeSaid = taken = true;
      }
    } else if (!listenSaid && ReadListen(a, line.options)) {
      listenSaid = taken = true;
    }
    if (!taken) {
      // Options read before the refusal stay filled in, so answer must be looked at first.
      line.answer = platform::UsageAnswer{2, "", platform::Refusal("mftry", arg, kUsage)};
      return line;
    }
  }
  return line;
}

std::string Door32Sys(int handle, int node) {
  // DOOR32.SYS is read by position, so the order and count of these lines must stay.
  const std::string lines[] = {"2",  // comm type: a socket
                               std::to_string(handle),
                               "38400",
                               "mftry " + std::string(platform::Version()),
                               "1",
                               "Trial Caller",
                               "trial",
                               "100",
                               "60",
                               "1",  // emulation: ANSI
                               std::to_string(node)};
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Handle 312 and node 1 give "/N1" and "/Cfd:312,telnet".
std::vector<std::string> DoorCommand(int handle, int node) {
  return {"moonflip.exe", "/N" + std::to_string(node),
          "/Cfd:" + std::to_string(handle) + ",telnet"};
}

}  // namespace mftry
