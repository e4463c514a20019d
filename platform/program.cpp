// How the program ends: the exit-step chain, Halt and run-time errors.
#include "platform/program.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

void ExitChain::Install(std::function<void()> step) {
  steps_.insert(steps_.begin(), std::move(step));
}

void ExitChain::Run(HaltRequest ending) {
  ending_ = std::move(ending);
  // The steps are taken out before they run, so each runs once even when one of them ends the
  // program again or installs a further step (which then runs after the current round).
  // Any other failure of a step is passed on once every step has had its turn.
  std::exception_ptr failure;
  while (!steps_.empty()) {
    std::vector<std::function<void()>> steps = std::move(steps_);
    steps_.clear();
    for (auto& step : steps) {
      try {
        step();
      } catch (const HaltRequest& halt) {
        // A step that ends the program ends only itself; the steps after it still run. A
        // run-time error in a step (a file it could not write) is not lost: it ends the program
        // as such, unless the program was ending with a run-time error of its own.
        if (!halt.place.empty() && ending_.place.empty()) ending_ = halt;
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
  }
  if (failure) std::rethrow_exception(failure);
}

void Halt(int exitCode) {
  throw HaltRequest{exitCode, ""};
}

void RunError(int code, std::source_location where) {
  throw HaltRequest{code, PlaceOf(where)};
}

void RunError(int code, std::string note, std::source_location where) {
  throw HaltRequest{code, PlaceOf(where), std::move(note)};
}

std::string PlaceOf(const std::source_location& where) {
  std::string_view file = where.file_name();
  size_t slash = file.find_last_of("/\\");
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  return std::string(file) + ":" + std::to_string(where.line());
}

void WriteToStandardError(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
}

}  // namespace platform
