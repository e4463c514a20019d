// The machine: its waits and pauses, each of which first sends out all buffered output.
#include "platform/pc.h"

#include <cmath>
#include <string>
#include <utility>

namespace platform {

Pc::Pc(Clock& clock, Keyboard& keyboard, Speaker& speaker, Display* display)
    : clock(clock),
      keyboard(keyboard),
      speaker(speaker),
      display(display),
      screen(25),
      hardware(clock, [this](int ms) { WaitForDevices(ms); }) {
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
  for (auto& farEnd : farEnds_)
    if (farEnd) farEnd->Flush();
  if (display != nullptr) display->Render(screen);
  MirrorScreen();
}

void Pc::WaitForInput(int timeoutMs) {
  Wait(timeoutMs, true);
}

void Pc::WaitForDevices(int timeoutMs) {
  Wait(timeoutMs, false);
}

// What arrived while the program was busy is taken first; an interrupt that ran may have given
// the program what it waits for, so the wait then ends without blocking.
void Pc::Wait(int timeoutMs, bool endOnKey) {
  Flush();
  if (hardware.Service()) return;
  if (endOnKey && keyboard.KeyWaiting()) return;
  Block(timeoutMs > 0 ? timeoutMs : 0);
  hardware.Service();
}

void Pc::Connect(int com, std::unique_ptr<Connection> farEnd) {
  if (com < 1 || com > kComPorts) return;
  auto& slot = farEnds_[static_cast<size_t>(com - 1)];
  hardware.Attach(com, farEnd.get());
  slot = std::move(farEnd);
}

std::string Pc::ConnectLine(int, const std::string&, const std::string&) {
  return "";
}

void Pc::OfferMonitor(int, std::function<NodeStatus()>) {}

bool Pc::ShellAtMonitor() {
  return false;
}

// Each pass waits until a far end can take more, then hands it what it can take.
void Pc::DrainLines(int maxMs) {
  int64_t end = clock.Milliseconds() + maxMs;
  for (;;) {
    bool pending = false;
    for (auto& farEnd : farEnds_)
      if (farEnd && farEnd->Interest().output) pending = true;
    int64_t left = end - clock.Milliseconds();
    if (!pending || left <= 0) return;
    Block(static_cast<int>(left));
    for (auto& farEnd : farEnds_)
      if (farEnd && farEnd->Interest().output) farEnd->Flush();
  }
}

std::string Pc::LineBound(int com) const {
  if (com < 1 || com > kComPorts) return "";
  return lineBound_[static_cast<size_t>(com - 1)];
}

void Pc::NoteLineBound(int com, std::string text) {
  if (com >= 1 && com <= kComPorts) lineBound_[static_cast<size_t>(com - 1)] = std::move(text);
}

Connection* Pc::FarEnd(int com) const {
  if (com < 1 || com > kComPorts) return nullptr;
  return farEnds_[static_cast<size_t>(com - 1)].get();
}

}  // namespace platform
