// Placeholder: replaced by the real implementation.
#include "doorlayer/numbers.h"

namespace door {

int32_t TextToNumber(std::string_view) { return 0; }

}  // namespace door
