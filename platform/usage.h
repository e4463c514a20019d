// The two options that every program of the system answers before it reads anything else of
// its command line or touches a file or the terminal: --help prints the program's usage and
// --version its name and version, on standard output.
#pragma once
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The system's version, as the build names it ("3.0").
std::string_view Version();

// Answers --help or --version when an argument is one of them (the first that is decides) and
// returns true: the program then ends with exit code 0. False for any other command line.
bool AnswerHelpOrVersion(const std::vector<std::string>& args, std::string_view program,
                         std::string_view usage, std::ostream& out);

}  // namespace platform
