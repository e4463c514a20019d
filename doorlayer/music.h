// The music player behind the local ANSI interpreter's Ctrl-N sequences.
#pragma once
#include <string_view>

namespace platform {
class Pc;
}

namespace door {

// Plays a music string (notes A-G with #, + or -, lengths, dots; L, M with L/N/S, N, O, P, T,
// <, >) on the speaker, pausing through the machine's Delay.
void PlayMusic(platform::Pc& pc, std::string_view music);

}  // namespace door
