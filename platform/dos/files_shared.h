// What the file services of both systems share: the notes of a failure, and the names of the
// temporary files that a whole-file write replaces its file from. For the file services' own
// sources only.
#pragma once
#include <string>
#include <string_view>

#include "platform/dos/files.h"

namespace platform::files_detail {

// Notes a failed operation on a file for a run-time error's report, and returns its code.
IoError Failed(IoError code, std::string_view dosName, std::string_view reason);
// The same with the reason that errno err gives.
IoError FailedWithErrno(IoError code, std::string_view dosName, int err);

// This host's name as it stands in temporary files' names: no path separators, "host" when the
// system gives none.
std::string HostNameForFiles(std::string name);

// The start of the name of a temporary file beside base: ".BASE.HOST.PID."; a counter and ".tmp"
// follow.
std::string TemporaryStem(std::string_view base, std::string_view host, unsigned long pid);

// True when name is a temporary of base, of any writer on any host (".BASE.HOST.PID.N.tmp").
bool TemporaryOf(std::string_view name, std::string_view base);

// The process id of the writer of a temporary of this host (".NAME.HOST.PID.N.tmp"), or 0 for
// any other name.
long TemporaryWriter(std::string_view name, std::string_view host);

}  // namespace platform::files_detail
