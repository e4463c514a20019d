// Placeholder: replaced by the real implementation.
#include "doorlayer/setuperror.h"
#include "platform/program.h"

namespace door {

void ShowSetupError(Door&, std::string_view) {}
void FailSetup(Door&, std::string_view) { platform::Halt(0); }

}  // namespace door
