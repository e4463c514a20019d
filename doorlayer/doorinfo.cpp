// Helpers of the settings record: cutting and upper-casing texts, and the texts shown for each
// BBS type code.
#include "doorlayer/doorinfo.h"

namespace door {

std::string Cut(std::string_view text, size_t n) {
  return std::string(text.substr(0, n));
}

std::string_view SoftwareName(uint8_t bbsType) {
  return bbsType < kBbsTypeCount ? kSoftwareNames[bbsType] : std::string_view{};
}

std::string DropFileName(uint8_t bbsType, uint8_t nodeNumber) {
  if (bbsType >= kBbsTypeCount) return {};
  std::string name(kDropFileNames[bbsType]);
  if (auto x = name.find('x'); x != std::string::npos) {
    name.replace(x, 1, std::to_string(nodeNumber));
  }
  return name;
}

}  // namespace door
