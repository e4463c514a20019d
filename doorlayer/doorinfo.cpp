// Placeholder: replaced by the real implementation.
#include "doorlayer/doorinfo.h"

namespace door {

std::string Cut(std::string_view t, size_t n) { return std::string(t.substr(0, n)); }
std::string UpperCase(std::string_view t) { return std::string(t); }
std::string_view SoftwareName(uint8_t) { return {}; }
std::string DropFileName(uint8_t, uint8_t) { return {}; }

}  // namespace door
