// Placeholder: replaced by the real implementation.
#include "platform/files.h"

namespace platform {

std::optional<std::string> FindPath(std::string_view) { return {}; }
std::optional<std::string> PathForWrite(std::string_view) { return {}; }
bool FileExists(std::string_view) { return false; }
ReadResult ReadWholeFile(std::string_view) { return {kFileNotFound, {}}; }
int WriteWholeFile(std::string_view, std::string_view) { return kWriteError; }
int DeleteFile(std::string_view) { return kFileNotFound; }

}  // namespace platform
