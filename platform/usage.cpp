#include "platform/usage.h"

namespace platform {

std::string_view Version() {
  return MOONFLIP_VERSION;
}

bool AnswerHelpOrVersion(const std::vector<std::string>& args, std::string_view program,
                         std::string_view usage, std::ostream& out) {
  for (const std::string& arg : args) {
    if (arg == "--help") {
      out << usage;
    } else if (arg == "--version") {
      out << program << " (Moonflip) " << Version() << "\n";
    } else {
      continue;
    }
    out.flush();
    return true;
  }
  return false;
}

}  // namespace platform
