// Appending whole lines to a shared log file, over the system's append.
#include "platform/dos/logfile.h"

#include "platform/face/syslog.h"

namespace platform {

Result<void, std::string> AppendLine(const std::string& path, std::string_view line) {
  if (path.empty()) return Fail(std::string("no file named"));
  std::string whole(line);
  whole += '\n';
  return sys::AppendWhole(path, whole);
}

}  // namespace platform
