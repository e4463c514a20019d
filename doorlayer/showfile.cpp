// Placeholder: replaced by the real implementation.
#include "doorlayer/showfile.h"

namespace door {

void ShowFile(Door&, const std::string&) {}

}  // namespace door
