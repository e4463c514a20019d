// Winsock, started once; it stays up until the program ends.
#include "platform/win32/winsock.h"

namespace platform {

bool StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

std::string SystemErrorText(DWORD code) {
  char text[512];
  DWORD size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                              code, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), text, sizeof text,
                              nullptr);
  if (size == 0) {
    size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                          0, text, sizeof text, nullptr);
  }
  std::string words(text, size);
  while (!words.empty() && (words.back() == '\r' || words.back() == '\n' ||
                            words.back() == ' ' || words.back() == '.')) {
    words.pop_back();
  }
  return words.empty() ? "error " + std::to_string(code) : words;
}

}  // namespace platform
