// What the host machines of both systems share.
#include "platform/host/host.h"

#include "platform/dos/environment.h"
#include "platform/line/binding.h"
#include "platform/pc.h"

namespace platform {

ChosenBinding ChooseBinding(int com, const std::string& given,
                            const std::optional<Binding>& fallback) {
  ChosenBinding chosen;
  chosen.source = "/C";
  chosen.text = given;
  if (chosen.text.empty()) {
    chosen.source = "DOOR_COM" + std::to_string(com);
    chosen.text = GetEnv(chosen.source).value_or("");
  }
  if (!chosen.text.empty()) {
    chosen.binding = ParseBinding(chosen.text);
    if (!chosen.binding) chosen.error = NotABindingText(chosen.source, chosen.text);
  } else {
    chosen.source = "the drop file";
    chosen.binding = fallback.value_or(Binding{});  // none named: standard input and output
    chosen.text = BindingText(*chosen.binding);
  }
  return chosen;
}

std::unique_ptr<Pc> MakeHostPc() {
  return MakeHostPc(Terminal::Open());
}

}  // namespace platform
