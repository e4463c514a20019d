// Winsock for the program and handle numbers as the rest of the platform passes them. A
// descriptor on Windows is a handle's number in an int: a HANDLE, or a SOCKET, which is a
// handle too. Windows keeps every handle value within 32 bits, sign-extended, so that the
// number and the handle convert both ways without loss.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>

namespace platform {

// Starts Winsock once for the program (version 2.2); true when it is there.
bool StartWinsock();

inline HANDLE HandleOf(int number) {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(number));
}

inline SOCKET SocketOf(int number) {
  return static_cast<SOCKET>(static_cast<intptr_t>(number));
}

inline int NumberOf(HANDLE handle) {
  return static_cast<int>(reinterpret_cast<intptr_t>(handle));
}

inline int NumberOf(SOCKET socket) {
  return static_cast<int>(static_cast<intptr_t>(socket));
}

}  // namespace platform
