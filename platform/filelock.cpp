// Placeholder: replaced by the real implementation.
#include "platform/filelock.h"

namespace platform {

FileLock::FileLock(const std::string&) {}
FileLock::~FileLock() {}

}  // namespace platform
