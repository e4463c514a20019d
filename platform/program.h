// How the program ends: the exit-step chain, Halt and the run-time error.
//
// Halt unwinds by throwing one private type that only RunProgram (and tests) catch. The exit
// steps run once, a step installed later first, whichever way the program ends.
#pragma once
#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The exception type that carries Halt's exit code; catch it only where a program ends.
struct HaltRequest {
  int exitCode;
  std::string place;      // set for a run-time error: where it happened
  std::string note = {};  // for a run-time error: what failed and why, or empty
};

class ExitChain {
 public:
  // Installs a step ahead of the ones installed before it.
  void Install(std::function<void()> step);
  // Runs every step once, the last installed first, with ending as the reason the program ends.
  // A step that halts ends its own run only; a run-time error in a step becomes the program's
  // ending unless that is a run-time error already.
  void Run(HaltRequest ending = HaltRequest{0, ""});
  bool Empty() const { return steps_.empty(); }
  // Why the program ends, for the steps while they run and for the program's frame after them:
  // the Halt or run-time error that ended the body, or the run-time error of a step.
  const HaltRequest& Ending() const { return ending_; }

 private:
  std::vector<std::function<void()>> steps_;
  HaltRequest ending_{0, ""};
};

// Ends the program with this exit code; the exit steps run.
[[noreturn]] void Halt(int exitCode);

// Ends the program with a run-time error: the exit steps run first, then the line
// "Runtime error N at PLACE" appears on the local console, followed by note, what failed and
// why ("MOONFLIP.DAT: Permission denied"), when there is one, and the exit code is N. A failed
// file service's error carries its own note (files.h).
[[noreturn]] void RunError(int code, std::source_location where = std::source_location::current());
[[noreturn]] void RunError(int code, std::string note,
                           std::source_location where = std::source_location::current());

// The place text of a run-time error: the source file's base name and line, "menu.cpp:42".
std::string PlaceOf(const std::source_location& where);

// Writes a line to standard error: where a program reports to the host when it has no screen.
void WriteToStandardError(std::string_view line);

// Keeps a line for standard error, written by RunProgram (pc.h) once the sysop's terminal is
// given back, so that it stays in view after the program (a start-up error, a log that failed).
void ReportOnExit(std::string line);

}  // namespace platform
