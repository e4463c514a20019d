// Placeholder: replaced by the real implementation.
#include "platform/environment.h"

namespace platform {

std::optional<std::string> GetEnv(const std::string&) { return {}; }
bool Execute(Pc&, const std::string&) { return false; }

}  // namespace platform
