/*
 * Looks through a program's arguments for two exact words and builds the reply as an owned string,
 * such as "door (Moonflip) 3.0" and a newline for --version.
 */
#include "platform/usage.h"

namespace platform {

std::string_view Version() {
  return MOONFLIP_VERSION;
}

std::optional<std::string> HelpOrVersion(const std::vector<std::string>& args,
                                         std::string_view program, std::string_view usage) {
  for (const std::string& arg : args) {
    if (arg == "--help") return std::string(usage);
    if (arg == "--version") {
      return std::string(program) + " (Moonflip) " + std::string(Version()) + "\n";
    }
  }
  return std::nullopt;
}

}  // namespace platform
