// Placeholder: replaced by the real implementation.
#include "platform/pc.h"

namespace platform {

std::unique_ptr<Pc> MakeHostPc() { return nullptr; }

}  // namespace platform
