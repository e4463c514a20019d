// The machine: its waits and pauses, each of which first sends out all buffered output, and the
// frame in which a program runs and ends.
#include "platform/pc.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
  if (scaled <= 0) return;
  clock.Sleep(scaled);
  // The caller may have typed meanwhile, and a pause is often waited so that the rest of what
  // was typed can come (an escape sequence): the lines look again.
  for (auto& line : lines_)
    if (line) line->InputMayWait(true);
}

void Pc::Flush() {
  for (auto& line : lines_)
    if (line) line->Flush();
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
  WaitBegins();
  if (hardware.Service()) return;
  if (endOnKey && keyboard.KeyReady()) return;
  Block(timeoutMs > 0 ? timeoutMs : 0);
  hardware.Service();
}

void Pc::SetLine(int com, std::unique_ptr<Line> line) {
  if (com < 1 || com > kComPorts) return;
  auto& slot = lines_[static_cast<size_t>(com - 1)];
  hardware.Attach(com, line.get());
  slot = std::move(line);
}

Result<void, std::string> Pc::ConnectLine(int, const std::string&,
                                          const std::optional<Binding>&) {
  return {};
}

bool Pc::LineGiven(int, const std::string& binding) const {
  return !binding.empty();
}

CallerTerminal Pc::FindCallerTerminal(int, bool ansi, Charset forced, uint32_t) {
  CallerTerminal found;
  if (forced != Charset::kAuto) {
    found.charset = forced;
    found.how = "forced";
  }
  found.ownBackground = ansi && found.charset == Charset::kUtf8;
  return found;
}

std::string Pc::OfferMonitor(int, std::function<NodeStatus()>) {
  return "";
}

bool Pc::ShellAtMonitor() {
  return false;
}

// Each pass waits until a line can take more, then hands it what it can take.
void Pc::DrainLines(int maxMs) {
  int64_t end = clock.Milliseconds() + maxMs;
  for (;;) {
    bool pending = false;
    for (auto& line : lines_)
      if (line && line->Interest().output) pending = true;
    int64_t left = end - clock.Milliseconds();
    if (!pending || left <= 0) return;
    Block(static_cast<int>(left));
    for (auto& line : lines_)
      if (line && line->Interest().output) line->Flush();
  }
}

void Pc::LetGoOfLines() {
  for (int com = 1; com <= kComPorts; ++com) SetLine(com, nullptr);
}

std::string Pc::LineBound(int com) const {
  if (com < 1 || com > kComPorts) return "";
  return lineBound_[static_cast<size_t>(com - 1)];
}

void Pc::NoteLineBound(int com, std::string text) {
  if (com >= 1 && com <= kComPorts) lineBound_[static_cast<size_t>(com - 1)] = std::move(text);
}

Line* Pc::LineOn(int com) const {
  if (com < 1 || com > kComPorts) return nullptr;
  return lines_[static_cast<size_t>(com - 1)].get();
}

namespace {

// The lines kept for standard error until the program ends: one process-wide list, as there is
// one standard error.
std::vector<std::string>& KeptReports() {
  static std::vector<std::string> lines;
  return lines;
}

}  // namespace

void ReportOnExit(std::string line) {
  KeptReports().push_back(std::move(line));
}

namespace {

// How long the end of a program waits for a slow caller to take the last output.
constexpr int kLastOutputMs = 5000;

// An exception that no code expected ends the program as run-time error 255, its text as place.
HaltRequest UnexpectedEnd(const std::exception& e) {
  std::string what = e.what();
  return HaltRequest{255, what.empty() ? "unknown exception" : what};
}

}  // namespace

int RunProgram(Pc& pc, const std::function<void()>& body) {
  HaltRequest end{0, ""};
  try {
    body();
  } catch (const HaltRequest& halt) {
    end = halt;
  } catch (const std::exception& e) {
    end = UnexpectedEnd(e);
  } catch (...) {
    end = HaltRequest{255, "unknown exception"};
  }

  std::optional<HaltRequest> stepFailure;
  try {
    pc.exitSteps.Run(end);
  } catch (const std::exception& e) {
    stepFailure = UnexpectedEnd(e);
  } catch (...) {
    stepFailure = HaltRequest{255, "unknown exception"};
  }
  end = pc.exitSteps.Ending();
  if (stepFailure && end.place.empty()) end = *stepFailure;
  // Output still buffered goes out before the terminal is given back. A flush that ends the
  // program itself (a caller's line gone) must not keep the terminal from being restored.
  try {
    pc.Flush();
    pc.DrainLines(kLastOutputMs);
  } catch (...) {
  }
  if (pc.display != nullptr) pc.display->PutBackAsFound();
  // A caller's line on the door's own terminal holds that terminal in raw mode, in which the
  // lines below would each begin where the one before ended.
  try {
    pc.LetGoOfLines();
  } catch (...) {
  }

  std::vector<std::string> reports = std::move(KeptReports());
  KeptReports().clear();
  for (const std::string& line : reports) WriteToStandardError(line);
  if (!end.place.empty()) {
    std::fprintf(stderr, "Runtime error %d at %s\n", end.exitCode, end.place.c_str());
    if (!end.note.empty()) std::fprintf(stderr, "%s\n", end.note.c_str());
    std::fflush(stderr);
  }
  return end.exitCode;
}

}  // namespace platform
