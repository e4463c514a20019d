// The two options that every program of the system answers before it reads anything else of
// its command line or touches a file or the terminal: --help prints the program's usage and
// --version its name and version, on standard output.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The system's version, as the build names it ("3.0").
std::string_view Version();

// The answer to --help or --version when an argument is one of them (the first that is
// decides): the program prints it on standard output and ends with exit code 0. Nothing for any
// other command line. The text is given back rather than written to a stream, so that a program
// that does not otherwise use the C++ streams does not start them (and their locale) for it.
std::optional<std::string> HelpOrVersion(const std::vector<std::string>& args,
                                         std::string_view program, std::string_view usage);

// True for the parameters that ask a program for its usage as DOS programs were asked: "/?",
// "?" and "-h".
bool AsksForUsage(std::string_view arg);

// What a program that takes no parameters of its own answers to a command line, once
// HelpOrVersion has found nothing: the usage on standard output for a parameter that asks for it
// (exit code 0); the first other parameter refused, with the usage, on standard error (exit
// code 2); nothing for an empty command line.
struct UsageAnswer {
  int exitCode;
  std::string out, err;
};
std::optional<UsageAnswer> AnswerNoParameters(const std::vector<std::string>& args,
                                              std::string_view program, std::string_view usage);

// The refusal of a parameter that the program does not take: its name, the parameter and the
// usage, for standard error.
std::string Refusal(std::string_view program, std::string_view arg, std::string_view usage);

}  // namespace platform
