/*
 * Builds the replies to the shared command-line options as text and prints nothing itself;
 * HelpOrVersion has to be asked first, because AnswerNoParameters would refuse --help as unknown.
 */
#include "platform/usage.h"

namespace platform {

std::string_view Version() {
  return MOONFLIP_VERSION;
}

std::optional<std::string> HelpOrVersion(const std::vector<std::string>& args,
                                         std::string_view program, std::string_view usage) {
  // Every position counts: "x --version --help" gives the version.
  for (const std::string& arg : args) {
    if (arg == "--help") return std::string(usage);
    if (arg == "--version") {
      return std::string(program) + " (Moonflip) " + std::string(Version()) + "\n";
    }
  }
  return std::nullopt;
}

bool AsksForUsage(std::string_view arg) {
  return arg == "/?" || arg == "?" || arg == "-h";
}

std::optional<UsageAnswer> AnswerNoParameters(const std::vector<std::string>& args,
                                              std::string_view program, std::string_view usage) {
  if (args.empty()) return std::nullopt;
  // Only the first argument decides: "/? x" gives the usage with code 0, "x /?" refuses x with
  // code 2.
  if (AsksForUsage(args[0])) return UsageAnswer{0, std::string(usage), ""};
  return UsageAnswer{2, "", Refusal(program, args[0], usage)};
}

std::string Refusal(std::string_view program, std::string_view arg, std::string_view usage) {
  // The views are copied into strings because + does not join a string_view to a literal.
  return std::string(program) + ": unknown option \"" + std::string(arg) + "\"\n" +
         std::string(usage);
}

}  // namespace platform
