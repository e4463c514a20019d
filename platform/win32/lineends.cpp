// A caller's line over Windows handles: a socket through Winsock and its event, a COM port
// through overlapped reads, writes and its comm event, a pipe through peeks and plain writes.
#include <winsock2.h>
#include <windows.h>
#include <winternl.h>

#include <vector>

#include "platform/face/syslineends.h"
#include "platform/face/handles.h"
#include "platform/win32/winsock.h"

namespace platform::sys {

namespace {

// A pipe cannot be waited on: while the line wants input from one, the machine's wait ends
// after this long to look again. Windows BBSes hand their doors sockets or COM ports; pipes are
// for a door started by another program, on standard input and output.
constexpr int kPipeLookMs = 50;

// The most handed to a COM port in one overlapped write.
constexpr size_t kComWriteChunk = 4096;
// How long a write to a COM port opened without overlapped I/O may take.
constexpr DWORD kSyncWriteMs = 50;

// True when the handle was opened for overlapped I/O. A COM port opened without it does every
// overlapped call synchronously, and a comm event then waits until something happens.
bool Overlapped(HANDLE handle) {
  using Query = LONG(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
  static const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
  if (query == nullptr) return false;
  constexpr ULONG kFileModeInformation = 16;
  constexpr ULONG kSynchronousIo = 0x10 | 0x20;  // FILE_SYNCHRONOUS_IO_ALERT, _NONALERT
  IO_STATUS_BLOCK status{};
  ULONG mode = 0;
  if (query(handle, &status, &mode, sizeof mode, kFileModeInformation) != 0) return false;
  return (mode & kSynchronousIo) == 0;
}

}  // namespace

struct LineHold {
  int inNumber = -1, outNumber = -1;
  bool owned = false;
  enum class Kind { kSocket, kComPort, kPipe, kOther };
  Kind kind = Kind::kOther;
  HANDLE in = nullptr, out = nullptr;

  // Socket: the one read and written, and its event for reads, writes and the far end's close.
  SOCKET socket = INVALID_SOCKET;
  SOCKET given = INVALID_SOCKET;  // the handle handed over
  bool duplicate = false;         // socket is the program's own duplicate of given
  HANDLE event = nullptr;
  long noted = 0;  // the socket's events taken from its event and not yet acted on

  // COM port: the state found, put back when the line ends, and the operations in flight. The
  // comm event's wait and the write share one event; which of them ended is asked of each.
  bool overlapped = false;
  DCB foundState{};
  COMMTIMEOUTS foundTimeouts{};
  DWORD foundMask = 0;
  HANDLE readEvent = nullptr;
  OVERLAPPED commWait{};
  DWORD commEvents = 0;
  bool commWaiting = false;
  bool commFired = false;  // a comm event ended and nothing has been read since
  OVERLAPPED write{};
  bool writing = false;
  std::vector<uint8_t> inFlight;  // the bytes of the write in flight
};

namespace {

using Ends = LineHold;

bool StartSocket(Ends& e, int number) {
  if (!StartWinsock()) return false;
  e.given = SocketOf(number);
  // A program that inherited a socket gets WSAENOTSOCK from Wine for send and getsockopt on
  // it, while both work on a duplicate that the program makes for itself; Windows serves both
  // the same. So the line reads and writes its own duplicate, where one can be made.
  WSAPROTOCOL_INFOW info{};
  if (WSADuplicateSocketW(e.given, GetCurrentProcessId(), &info) == 0) {
    e.socket = WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0,
                          WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  }
  e.duplicate = e.socket != INVALID_SOCKET;
  if (!e.duplicate) e.socket = e.given;
  e.kind = Ends::Kind::kSocket;
  e.event = WSACreateEvent();
  if (e.event == WSA_INVALID_EVENT) {
    e.event = nullptr;
    return false;
  }
  // Makes the socket non-blocking too. Bytes that came before it are looked for at the first
  // read, whether or not the event tells of them.
  e.noted = FD_READ;
  return WSAEventSelect(e.socket, e.event, FD_READ | FD_WRITE | FD_CLOSE) == 0;
}

// Raw bytes both ways: eight data bits, no parity, no flow control by characters, no
// translation, errors not stopping the port; DTR and RTS raised as a modem expects.
bool StartComPort(Ends& e) {
  e.kind = Ends::Kind::kComPort;
  e.foundState.DCBlength = sizeof e.foundState;
  if (!GetCommState(e.in, &e.foundState) || !GetCommTimeouts(e.in, &e.foundTimeouts) ||
      !GetCommMask(e.in, &e.foundMask)) {
    return false;
  }
  DCB raw = e.foundState;
  raw.fBinary = TRUE;
  raw.fParity = FALSE;
  raw.ByteSize = 8;
  raw.Parity = NOPARITY;
  raw.StopBits = ONESTOPBIT;
  raw.fOutX = FALSE;
  raw.fInX = FALSE;
  raw.fErrorChar = FALSE;
  raw.fNull = FALSE;
  raw.fAbortOnError = FALSE;
  raw.fDtrControl = DTR_CONTROL_ENABLE;
  raw.fRtsControl = RTS_CONTROL_ENABLE;
  // Reads return at once with what has come. A port opened without overlapped I/O writes
  // synchronously: each write then returns after a moment with what went out.
  e.overlapped = Overlapped(e.in);
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  if (!e.overlapped) timeouts.WriteTotalTimeoutConstant = kSyncWriteMs;
  if (!SetCommState(e.in, &raw) || !SetCommTimeouts(e.in, &timeouts) ||
      !SetCommMask(e.in, EV_RXCHAR | EV_RLSD)) {
    return false;
  }
  if (!e.overlapped) return true;
  e.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  e.readEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return e.event != nullptr && e.readEvent != nullptr;
}

// The COM port's comm event waited for again once the last one ended. One that ends at once
// (a byte or a carrier change came since the last) is noted and waited for again only after
// the line has been serviced, so that it cannot keep the machine from sleeping.
void ArmCommWait(Ends& e) {
  if (!e.overlapped) return;
  if (e.commWaiting) {
    if (!HasOverlappedIoCompleted(&e.commWait)) return;
    DWORD size = 0;
    GetOverlappedResult(e.in, &e.commWait, &size, FALSE);
    e.commWaiting = false;
    e.commFired = true;
    return;
  }
  e.commWait = OVERLAPPED{};
  e.commWait.hEvent = e.event;
  if (WaitCommEvent(e.in, &e.commEvents, &e.commWait)) {
    e.commFired = true;
  } else if (GetLastError() == ERROR_IO_PENDING) {
    e.commWaiting = true;
  }
}

// The write in flight, if it has ended: false when it failed.
bool SettleWrite(Ends& e) {
  if (!e.writing || !HasOverlappedIoCompleted(&e.write)) return true;
  DWORD written = 0;
  bool done = GetOverlappedResult(e.in, &e.write, &written, FALSE) && written == e.inFlight.size();
  e.writing = false;
  e.inFlight.clear();
  return done;
}

// Waits for what the COM port has in flight to end, then puts its state back as found.
void PutBackComPort(Ends& e) {
  if (e.overlapped && (e.commWaiting || e.writing)) {
    // The write is given the time it takes to send, the comm event is ended at once.
    DWORD size = 0;
    if (e.writing) GetOverlappedResult(e.in, &e.write, &size, TRUE);
    SetCommMask(e.in, e.foundMask);  // ends the comm event's wait
    if (e.commWaiting) GetOverlappedResult(e.in, &e.commWait, &size, TRUE);
  }
  SetCommMask(e.in, e.foundMask);
  SetCommTimeouts(e.in, &e.foundTimeouts);
  SetCommState(e.in, &e.foundState);
}

// The socket's events since the last look, taken from its event (which that resets). An event
// not set tells that none came: under Wine that look is one server call where the taking is
// three, at every pass of the machine.
void TakeSocketEvents(Ends& e) {
  if (WaitForSingleObject(e.event, 0) != WAIT_OBJECT_0) return;
  WSANETWORKEVENTS events{};
  if (WSAEnumNetworkEvents(e.socket, e.event, &events) == 0) e.noted |= events.lNetworkEvents;
}

bool WouldBlock(int error) {
  return error == WSAEWOULDBLOCK || error == WSAEINTR || error == WSAEINPROGRESS;
}

}  // namespace

void PutLineHoldBack(LineHold* ends) {
  Ends& e = *ends;
  if (e.kind == Ends::Kind::kSocket && e.socket != INVALID_SOCKET) {
    // Back to blocking, as the host handed it: the event's tie first, then the mode.
    WSAEventSelect(e.socket, nullptr, 0);
    u_long blocking = 0;
    ioctlsocket(e.socket, FIONBIO, &blocking);
    if (e.duplicate) closesocket(e.socket);
    if (e.owned) closesocket(e.given);
  } else {
    if (e.kind == Ends::Kind::kComPort) PutBackComPort(e);
    if (e.owned) {
      CloseHandle(e.in);
      if (e.out != e.in) CloseHandle(e.out);
    }
  }
  if (e.event != nullptr) CloseHandle(e.event);
  if (e.readEvent != nullptr) CloseHandle(e.readEvent);
  delete ends;
}

LineHoldPtr TakeLineEnds(int in, int out, bool owned, bool& usable) {
  LineHoldPtr ends(new LineHold);
  Ends& e = *ends;
  e.inNumber = in;
  e.outNumber = out;
  e.owned = owned;
  e.in = HandleOf(in);
  e.out = HandleOf(out);
  DWORD flags = 0;
  usable = false;
  if (in <= 0 || out <= 0 || !GetHandleInformation(e.in, &flags) ||
      !GetHandleInformation(e.out, &flags)) {
    return ends;  // a handle that is not open is no line
  }
  const HandleKind kind = KindOfHandle(in);
  bool started = true;
  if (in == out && kind == HandleKind::kSocket) {
    started = StartSocket(e, in);
  } else if (in == out && kind == HandleKind::kTerminal && GetFileType(e.in) == FILE_TYPE_CHAR &&
             GetCommMask(e.in, &flags)) {
    started = StartComPort(e);
  } else if (kind == HandleKind::kPipe) {
    e.kind = Ends::Kind::kPipe;
  }
  // Anything else (the NUL device, a file, the console) can be neither read without waiting
  // nor waited on, and brings no caller's keys: the carrier is lost from the start, as a POSIX
  // line on /dev/null loses it at its first read.
  usable = started && e.kind != Ends::Kind::kOther;
  return ends;
}

long ReadLineEnds(LineHold& e, uint8_t* buffer, size_t bufferSize) {
  long got = 0;  // bytes read; 0 for none now; -1: the line is gone
  switch (e.kind) {
    case Ends::Kind::kSocket: {
      TakeSocketEvents(e);
      // Nothing to read unless the event told of bytes or of the end: a recv that would find
      // nothing costs a round of Wine's server calls at every wake.
      if ((e.noted & (FD_READ | FD_CLOSE)) == 0) break;
      e.noted &= ~FD_READ;  // recv lets the event tell of more
      int n = recv(e.socket, reinterpret_cast<char*>(buffer), static_cast<int>(bufferSize), 0);
      got = n > 0 ? n : (n < 0 && WouldBlock(WSAGetLastError())) ? 0 : -1;
      break;
    }
    case Ends::Kind::kComPort: {
      // Only what the port's input queue holds is read. Windows returns an overlapped read at
      // once with the port's time-outs, whatever has come; Wine holds one that finds nothing
      // until a byte comes. A port whose status cannot be read is gone (a device unplugged; a
      // pseudo-terminal under Wine that hung up).
      COMSTAT queue{};
      DWORD errors = 0;
      if (!ClearCommError(e.in, &errors, &queue)) {
        got = -1;
        break;
      }
      DWORD n = 0;
      const DWORD size =
          queue.cbInQue < bufferSize ? queue.cbInQue : static_cast<DWORD>(bufferSize);
      if (size > 0) {
        OVERLAPPED read{};
        read.hEvent = e.readEvent;
        bool done = ReadFile(e.in, buffer, size, &n, e.overlapped ? &read : nullptr);
        if (!done && e.overlapped && GetLastError() == ERROR_IO_PENDING) {
          // Never held: a read that did not end at once is called off, keeping what it took.
          CancelIoEx(e.in, &read);
          done = GetOverlappedResult(e.in, &read, &n, TRUE) ||
                 GetLastError() == ERROR_OPERATION_ABORTED;
        }
        got = done ? static_cast<long>(n) : -1;
      }
      e.commFired = false;
      ArmCommWait(e);
      break;
    }
    case Ends::Kind::kPipe: {
      DWORD waiting = 0;
      if (!PeekNamedPipe(e.in, nullptr, 0, nullptr, &waiting, nullptr)) {
        got = -1;  // the writer has gone
      } else if (waiting > 0) {
        DWORD n = 0;
        DWORD size = waiting < bufferSize ? waiting : static_cast<DWORD>(bufferSize);
        got = ReadFile(e.in, buffer, size, &n, nullptr) && n > 0 ? static_cast<long>(n) : -1;
      }
      break;
    }
    case Ends::Kind::kOther:
      break;  // no line: lost from the start
  }
  return got;
}

bool BeginLineWrites(LineHold& e) {
  if (e.kind == Ends::Kind::kSocket) {
    TakeSocketEvents(e);
    e.noted &= ~FD_WRITE;  // a send that would block lets the event tell of room
  }
  if (e.kind == Ends::Kind::kComPort) {
    bool settled = SettleWrite(e);
    ArmCommWait(e);
    return settled;
  }
  return true;
}

LineWrite WriteLineEnds(LineHold& e, const uint8_t* bytes, size_t size) {
  LineWrite result;
  if (e.kind == Ends::Kind::kSocket) {
    int n = send(e.socket, reinterpret_cast<const char*>(bytes), static_cast<int>(size), 0);
    if (n < 0 && WouldBlock(WSAGetLastError())) {
      result.stop = true;
    } else if (n <= 0) {
      result.lost = true;
    } else {
      result.taken = static_cast<size_t>(n);
    }
  } else if (e.kind == Ends::Kind::kComPort && e.overlapped) {
    if (e.writing) {  // one write at a time; the next when it has ended
      result.stop = true;
      return result;
    }
    // The bytes in flight are handed over: a purge no longer reaches them.
    e.inFlight.assign(bytes, bytes + (size < kComWriteChunk ? size : kComWriteChunk));
    e.write = OVERLAPPED{};
    e.write.hEvent = e.event;
    e.writing = true;
    DWORD n = 0;
    if (WriteFile(e.in, e.inFlight.data(), static_cast<DWORD>(e.inFlight.size()), &n, &e.write)) {
      result.taken = e.inFlight.size();
      if (!SettleWrite(e)) result.lost = true;
    } else if (GetLastError() != ERROR_IO_PENDING) {
      result.lost = true;
    } else {
      result.taken = e.inFlight.size();
    }
  } else {
    DWORD n = 0;
    bool done = WriteFile(e.out, bytes, static_cast<DWORD>(size), &n, nullptr);
    if (done && n == 0 && e.kind == Ends::Kind::kComPort) {
      result.stop = true;  // the port took none yet
    } else if (!done || n == 0) {
      result.lost = true;
    } else {
      result.taken = n;
    }
  }
  return result;
}

void WatchLineEnds(const LineHold& e, LineWatch& want) {
  want.output = want.output || e.writing;
  switch (e.kind) {
    case Ends::Kind::kSocket:
      // Events taken from the event by a look that did not act on them end the wait at once,
      // as the event does not tell of them again.
      if (want.input || want.output) want.event = e.event;
      if ((want.input && (e.noted & (FD_READ | FD_CLOSE))) || (want.output && (e.noted & FD_WRITE)))
        want.wakeInMs = 0;
      break;
    case Ends::Kind::kComPort:
      if (!e.overlapped) {
        // No comm event to wait on: the port is looked at again soon.
        want.wakeInMs = kPipeLookMs;
        break;
      }
      // Always: the event tells of a lost carrier too.
      want.event = e.event;
      if (want.input && (e.commFired || (e.commWaiting && HasOverlappedIoCompleted(&e.commWait))))
        want.wakeInMs = 0;
      if (e.writing && HasOverlappedIoCompleted(&e.write)) want.wakeInMs = 0;
      break;
    case Ends::Kind::kPipe:
      if (want.input) want.wakeInMs = kPipeLookMs;
      break;
    case Ends::Kind::kOther:
      break;
  }
}

void MakeLineTerminalsRaw(LineHold&) {}

void SetLineEndsSpeed(LineHold& e, uint32_t bitsPerSecond) {
  DCB state{};
  state.DCBlength = sizeof state;
  HANDLE port = HandleOf(e.inNumber);
  if (!GetCommState(port, &state)) return;
  state.BaudRate = bitsPerSecond;
  SetCommState(port, &state);
}

}  // namespace platform::sys
