// mftry: the sysop's trial of the door on Windows. It does for one caller what a Windows BBS
// does for its door: it waits for the caller's telnet connection, writes DOOR32.SYS in the door
// directory (the current directory) naming the connection's socket, and starts moonflip.exe
// with the socket inherited, in this console, as the node's window. The door is told to speak
// telnet on that socket (/Cfd:N,telnet), so that a telnet client sends each key as it is typed.
// What is decided here is the command line, the drop file and the door's command; main.cpp
// does the waiting and the handing over.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/usage.h"

namespace mftry {

extern const char* const kUsage;

constexpr int kDefaultPort = 2323;

struct Options {
  std::string host = "127.0.0.1";
  int port = kDefaultPort;  // 0: any free port, named when the trial waits
  int node = 1;
};

// What a command line asks for: a trial with its options, or an answer to print (the usage,
// or a refusal of a parameter) and its exit code.
struct CommandLine {
  Options options;
  std::optional<platform::UsageAnswer> answer;
};

// Reads mftry's parameters: [/NNODE] [[HOST:]PORT], in either order, --help, --version and /?.
CommandLine ReadCommandLine(const std::vector<std::string>& args);

// DOOR32.SYS for the trial's caller, on the socket whose handle number is handle, as node node:
// comm type 2, the handle, the caller as a BBS describes one; lines ended by CR LF.
std::string Door32Sys(int handle, int node);

// The door's command: moonflip.exe as node node, speaking telnet to the caller on handle.
std::vector<std::string> DoorCommand(int handle, int node);

}  // namespace mftry
