// DOS file services, the part that both systems share: whole-file reads built on the reader,
// the notes of failures and the names of write temporaries.
#include "platform/dos/files.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/dos/files_shared.h"
#include "platform/program.h"

namespace platform {
namespace files_detail {

IoError Failed(IoError code, std::string_view dosName, std::string_view reason) {
  NoteFailure(code, std::string(dosName) + ": " + std::string(reason));
  return code;
}

IoError FailedWithErrno(IoError code, std::string_view dosName, int err) {
  return Failed(code, dosName, std::strerror(err));
}

std::string HostNameForFiles(std::string name) {
  if (name.empty()) return "host";
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '-';
  }
  return name;
}

std::string TemporaryStem(std::string_view base, std::string_view host, unsigned long pid) {
  return "." + std::string(base) + "." + std::string(host) + "." + std::to_string(pid) + ".";
}

namespace {

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

bool TemporaryOf(std::string_view name, std::string_view base) {
  constexpr std::string_view kSuffix = ".tmp";
  const std::string stem = "." + std::string(base) + ".";
  if (name.size() <= stem.size() + kSuffix.size() || name.substr(0, stem.size()) != stem ||
      name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return false;
  }
  // HOST.PID.N between them: a counter and a process id, each all digits, after a host.
  std::string_view rest = name.substr(stem.size(), name.size() - stem.size() - kSuffix.size());
  for (int field = 0; field < 2; ++field) {
    size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos || !AllDigits(rest.substr(dot + 1))) return false;
    rest = rest.substr(0, dot);
  }
  return !rest.empty();
}

long TemporaryWriter(std::string_view name, std::string_view hostName) {
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() <= kSuffix.size() || name[0] != '.' ||
      name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return 0;
  }
  name.remove_suffix(kSuffix.size());
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || !AllDigits(name.substr(dot + 1))) return 0;
  name = name.substr(0, dot);
  dot = name.rfind('.');
  if (dot == std::string_view::npos) return 0;
  std::string_view pid = name.substr(dot + 1);
  if (!AllDigits(pid) || pid.size() > 9) return 0;
  name = name.substr(0, dot);
  std::string host = "." + std::string(hostName);
  // A name of its own must stand before the host: ".X.HOST".
  if (name.size() <= host.size() + 1 || name.substr(name.size() - host.size()) != host) return 0;
  return std::stol(std::string(pid));
}

}  // namespace files_detail

bool FileExists(std::string_view dosName) {
  return FindPath(dosName).has_value();
}

ReadResult ReadWholeFile(std::string_view dosName, size_t maxBytes) {
  FileReader reader;
  ReadResult result;
  result.error = reader.Open(dosName);
  if (result.error != kOk) {
    result.sysError = reader.SystemError();
    return result;
  }
  // Pieces of the file's size (and a byte more, to find its end), not of the most ever read: a
  // buffer of that most, filled once, would stay in every node's resident memory.
  const size_t size = reader.OpenedSize();
  const size_t pieceSize = size > 0 ? std::min(maxBytes, size + 1) : maxBytes;
  std::string piece;
  for (;;) {
    // At the bound, one byte more tells whether the file goes on.
    const size_t room = maxBytes - result.bytes.size();
    result.error = reader.Read(piece, room > 0 ? std::min(pieceSize, room) : 1);
    if (result.error != kOk) {
      result.bytes.clear();
      result.sysError = reader.SystemError();
      return result;
    }
    if (piece.empty()) break;
    if (room == 0) {
      result.cutShort = true;
      break;
    }
    result.bytes += piece;
  }
  return result;
}

}  // namespace platform
