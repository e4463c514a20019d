// Placeholder: replaced by the real implementation.
#include "doorlayer/dropfile.h"

namespace door {

void ReadDropFile(Door&) {}

}  // namespace door
