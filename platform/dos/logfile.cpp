// Appending whole lines to a shared log file, over the system's append.
#include "platform/dos/logfile.h"

#include "platform/face/syslog.h"

namespace platform {

Result<void, std::string> AppendLine(const std::string& path, std::string_view line) {
  if (path.empty()) return Fail(std::string("no file named"));
  std::string whole(line);
  whole += '\n';
  // The system's append tells an empty text when the line was written.
  std::string failure = sys::AppendWhole(path, whole);
  if (!failure.empty()) return Fail(std::move(failure));
  return {};
}

}  // namespace platform
