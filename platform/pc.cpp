// Placeholder: replaced by the real implementation.
#include "platform/pc.h"

namespace platform {

Pc::Pc(Clock& c, Keyboard& k, Speaker& s, Display* d) : clock(c), keyboard(k), speaker(s), display(d) {}
void Pc::Delay(int) {}
void Pc::Flush() {}
void Pc::WaitForInput(int) {}

}  // namespace platform
