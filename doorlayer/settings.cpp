// Placeholder: replaced by the real implementation.
#include "doorlayer/settings.h"

namespace door {

void LoadDoorSettings(Door&, const std::string&) {}
void ApplyControlLine(Door&, std::string_view) {}
void ApplyCommandLine(Door&) {}

}  // namespace door
