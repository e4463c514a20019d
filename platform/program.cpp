// Placeholder: replaced by the real implementation.
#include "platform/program.h"
#include "platform/program.h"

namespace platform {

void ExitChain::Install(std::function<void()>) {}
void ExitChain::Run() {}
void Halt(int code) { throw HaltRequest{code, {}}; }
void RunError(int code, std::source_location) { throw HaltRequest{code, "?"}; }
std::string PlaceOf(const std::source_location&) { return {}; }
int RunProgram(Pc&, const std::function<void()>&) { return 0; }

}  // namespace platform
