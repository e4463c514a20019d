// Placeholder: replaced by the real implementation.
#include "doorlayer/localansi.h"

namespace door {

void LocalAnsi::Put(platform::Pc&, uint8_t) {}
void LocalAnsi::Reset() {}
void LocalAnsi::Finish(platform::Pc&, uint8_t) {}
void LocalAnsi::Sgr(platform::Pc&) {}
void PlayMusic(platform::Pc&, std::string_view) {}

}  // namespace door
