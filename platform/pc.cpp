// The machine: its waits and pauses, each of which first sends out all buffered output.
#include "platform/pc.h"

#include <cmath>

namespace platform {

Pc::Pc(Clock& clock, Keyboard& keyboard, Speaker& speaker, Display* display)
    : clock(clock), keyboard(keyboard), speaker(speaker), display(display), screen(25) {
  screen.SetBellHook([this] {
    if (this->display != nullptr) this->display->Bell();
  });
}

void Pc::Delay(int ms) {
  Flush();
  int64_t scaled = std::llround(static_cast<double>(ms) * PauseScale());
  if (scaled > 0) clock.Sleep(scaled);
}

void Pc::Flush() {
  for (auto& hook : flushHooks_) hook();
  if (display != nullptr) display->Render(screen);
}

void Pc::WaitForInput(int timeoutMs) {
  Flush();
  keyboard.WaitForInput(timeoutMs, inputFds);
}

}  // namespace platform
