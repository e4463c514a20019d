// A stand-in door for the launcher's own test: it reads DOOR32.SYS in its current directory,
// takes the caller's socket by the handle number of line 2 (inherited from the launcher), and
// echoes what the caller types back in upper case, telling its console each line it got. A
// "Q" ends it with exit code 7 after "BYE"; the caller's hang-up ends it with exit code 3.
// Exit code 2: no usable DOOR32.SYS.
//
// The caller is read with recv and written with WriteFile: both work on an inherited socket on
// Windows and under Wine, where send on a socket handle that the process inherited answers
// WSAENOTSOCK.
#include <winsock2.h>
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool WriteLine(SOCKET s, const std::string& text) {
  DWORD written = 0;
  return ::WriteFile(reinterpret_cast<HANDLE>(s), text.data(), static_cast<DWORD>(text.size()),
                     &written, nullptr) &&
         written == text.size();
}

}  // namespace

int main() {
  std::FILE* drop = std::fopen("DOOR32.SYS", "rb");
  if (!drop) return 2;
  char line[64] = {};
  char handle[64] = {};
  bool read = std::fgets(line, sizeof line, drop) && std::fgets(handle, sizeof handle, drop);
  std::fclose(drop);
  if (!read || std::atoi(line) != 2) return 2;
  SOCKET caller = static_cast<SOCKET>(std::strtoull(handle, nullptr, 10));

  WSADATA wsa;
  if (::WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 2;
  std::printf("echo on handle %llu\n", static_cast<unsigned long long>(caller));
  std::fflush(stdout);
  if (!WriteLine(caller, "READY\r\n")) return 2;

  std::string pending;
  for (;;) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(caller, &readable);
    if (::select(0, &readable, nullptr, nullptr, nullptr) != 1) return 3;
    char buffer[256];
    int got = ::recv(caller, buffer, sizeof buffer, 0);
    if (got <= 0) return 3;
    for (int i = 0; i < got; ++i) {
      char c = static_cast<char>(std::toupper(static_cast<unsigned char>(buffer[i])));
      if (c == '\r' || c == '\n') {
        if (pending.empty()) continue;
        std::printf("got %s\n", pending.c_str());
        std::fflush(stdout);
        if (pending == "Q") {
          WriteLine(caller, "BYE\r\n");
          return 7;
        }
        if (!WriteLine(caller, pending + "\r\n")) return 3;
        pending.clear();
      } else {
        pending += c;
      }
    }
  }
}
