// A line over Windows handles: a TCP connection on the loopback, the same socket inherited by
// a child process as a BBS hands it to its door, and pipes. The test holds the caller's end.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "fakes/line_steps.h"
#include "platform/face/handles.h"
#include "platform/line/fdline.h"
#include "platform/line/netline.h"
#include "platform/win32/winsock.h"

namespace {

using fakes::PutWhileRoom;
using fakes::TakeAll;
using platform::FdLine;
using platform::HandleKind;
using platform::NumberOf;

// The child's test reads the number of the socket it inherited from here.
constexpr const char* kChildHandle = "MOONFLIP_TEST_INHERITED_SOCKET";

// Waits (at most a few seconds) until the line's event or time-out says to look, then looks.
void AwaitLine(platform::Line& line) {
  platform::Line::WaitInterest want = line.Interest();
  ASSERT_NE(want.event, nullptr);
  if (want.wakeInMs != 0) {
    ASSERT_EQ(WaitForSingleObject(want.event, 5000), WAIT_OBJECT_0);
  }
}

// What the caller's end gets within a few seconds, up to size bytes.
std::string Receive(SOCKET s, size_t size) {
  std::string got;
  DWORD start = GetTickCount();
  while (got.size() < size && GetTickCount() - start < 5000) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval wait{0, 100000};
    if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
    char buffer[65536];
    int n = recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

SOCKET NewSocket() {
  return WSASocketW(AF_INET, SOCK_STREAM, 0, nullptr, 0,
                    WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

// A connected pair on the loopback: the door's end and the caller's.
class TcpPair : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::StartWinsock());
    SOCKET listener = NewSocket();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    int size = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    caller = NewSocket();
    ASSERT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    door = accept(listener, nullptr, nullptr);
    closesocket(listener);
    ASSERT_NE(door, INVALID_SOCKET);
  }
  void TearDown() override {
    if (caller != INVALID_SOCKET) closesocket(caller);
  }
  SOCKET door = INVALID_SOCKET, caller = INVALID_SOCKET;
};

TEST_F(TcpPair, BytesBothWaysWokenByTheSocketsEvent) {
  FdLine line(NumberOf(door), NumberOf(door), true);
  EXPECT_EQ(platform::KindOfHandle(NumberOf(door)), HandleKind::kSocket);
  EXPECT_FALSE(line.ByteReady());
  ASSERT_TRUE(line.Interest().input);
  ASSERT_EQ(send(caller, "hello", 5, 0), 5);
  AwaitLine(line);
  ASSERT_TRUE(line.ByteReady());
  // Unread input does not wake the machine's wait again.
  EXPECT_FALSE(line.Interest().input);
  EXPECT_EQ(TakeAll(line), "hello");
  EXPECT_TRUE(line.Interest().input);

  const std::string screen(4000, 'x');
  EXPECT_EQ(PutWhileRoom(line, screen), screen.size());
  EXPECT_TRUE(line.Interest().output);
  line.Flush();
  EXPECT_FALSE(line.Interest().output);
  EXPECT_EQ(Receive(caller, screen.size()), screen);
}

// A caller who reads nothing fills the connection: the sender is held back, the line waits for
// room on its event and sends the rest once the caller reads.
TEST_F(TcpPair, AFullConnectionHoldsTheSenderBackUntilTheCallerReads) {
  FdLine line(NumberOf(door), NumberOf(door), true);
  const std::string block(FdLine::kOutputBuffer, 'b');
  size_t sent = 0;
  for (int i = 0; i < 4096 && line.OutputRoom(); ++i) {
    sent += PutWhileRoom(line, block);
    line.Flush();
  }
  ASSERT_FALSE(line.OutputRoom()) << "the connection never filled";
  ASSERT_TRUE(line.Interest().output);
  HANDLE event = line.Interest().event;
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "no room yet";
  std::string got;
  int woken = 0;
  for (int i = 0; i < 10000 && line.Interest().output; ++i) {
    got += Receive(caller, 1);
    if (WaitForSingleObject(event, 10) != WAIT_OBJECT_0) continue;
    ++woken;
    line.Flush();
  }
  EXPECT_FALSE(line.Interest().output);
  EXPECT_GT(woken, 0);
  got += Receive(caller, sent - got.size());
  EXPECT_EQ(got.size(), sent);
  EXPECT_TRUE(line.Carrier());
}

TEST_F(TcpPair, TheCallerHangingUpDropsTheCarrier) {
  FdLine line(NumberOf(door), NumberOf(door), true);
  EXPECT_FALSE(line.ByteReady());
  ASSERT_EQ(send(caller, "bye", 3, 0), 3);
  closesocket(caller);
  caller = INVALID_SOCKET;
  std::string got;
  for (int i = 0; i < 50 && line.Carrier(); ++i) {
    AwaitLine(line);
    got += TakeAll(line);
  }
  EXPECT_EQ(got, "bye");
  EXPECT_FALSE(line.Carrier());
  EXPECT_EQ(line.Interest().event, nullptr);
  // Output to a lost line is taken and dropped.
  EXPECT_TRUE(line.OutputRoom());
  line.PutOutput('x');
  line.Flush();
  EXPECT_FALSE(line.Interest().output);
}

// The door's side of the next test, run in a child process that inherited the socket: it
// answers each line the caller sends in upper case until the caller hangs up.
TEST(InheritedSocket, ChildAnswersUntilTheCallerHangsUp) {
  const char* number = std::getenv(kChildHandle);
  if (number == nullptr) GTEST_SKIP() << "run by InheritedSocket.IsTheCallersLineInAChild";
  const int handle = std::atoi(number);
  ASSERT_EQ(platform::KindOfHandle(handle), HandleKind::kSocket);
  ASSERT_FALSE(platform::IsOwnHandle(handle));
  FdLine line(handle, handle, false);
  for (int i = 0; i < 100 && line.Carrier(); ++i) {
    AwaitLine(line);
    std::string got = TakeAll(line);
    for (char& c : got) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    PutWhileRoom(line, got);
    line.Flush();
  }
  EXPECT_FALSE(line.Carrier());
}

// A BBS on Windows hands its door the caller's socket by inheritance; the door reads and writes
// it as its own.
TEST_F(TcpPair, InheritedSocketIsTheCallersLineInAChild) {
  ASSERT_TRUE(SetHandleInformation(reinterpret_cast<HANDLE>(door), HANDLE_FLAG_INHERIT,
                                   HANDLE_FLAG_INHERIT));
  wchar_t program[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
  std::wstring command = L"\"" + std::wstring(program) +
                         L"\" --gtest_filter=InheritedSocket.ChildAnswersUntilTheCallerHangsUp";
  SetEnvironmentVariableA(kChildHandle, std::to_string(NumberOf(door)).c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  BOOL started = CreateProcessW(program, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                nullptr, &startup, &child);
  SetEnvironmentVariableA(kChildHandle, nullptr);
  closesocket(door);  // the child's copy is the only one now
  ASSERT_TRUE(started);
  ASSERT_EQ(send(caller, "ping\r\n", 6, 0), 6);
  EXPECT_EQ(Receive(caller, 6), "PING\r\n");
  ASSERT_EQ(send(caller, "again", 5, 0), 5);
  EXPECT_EQ(Receive(caller, 5), "AGAIN");
  closesocket(caller);
  caller = INVALID_SOCKET;
  ASSERT_EQ(WaitForSingleObject(child.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(child.hProcess, &code);
  EXPECT_EQ(code, 0u) << "the child's test failed";
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
}

TEST(Handles, KindsAndWhoseTheyAre) {
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
  EXPECT_EQ(platform::KindOfHandle(NumberOf(read)), HandleKind::kPipe);
  EXPECT_TRUE(platform::IsOwnHandle(NumberOf(read))) << "made by the program, not inherited";
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  EXPECT_FALSE(platform::IsOwnHandle(NumberOf(read))) << "inheritable: handed over";
  CloseHandle(read);
  CloseHandle(write);
  EXPECT_EQ(platform::KindOfHandle(NumberOf(read)), HandleKind::kNotOpen);
  EXPECT_FALSE(platform::IsOwnHandle(NumberOf(read)));
  EXPECT_EQ(platform::KindOfHandle(-1), HandleKind::kNotOpen);
  EXPECT_EQ(platform::KindOfHandle(0), HandleKind::kNotOpen);

  wchar_t name[MAX_PATH];
  GetModuleFileNameW(nullptr, name, MAX_PATH);
  HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform::KindOfHandle(NumberOf(file)), HandleKind::kOther);
  CloseHandle(file);
}

TEST(HandleLine, AHandleThatIsNotOpenIsNoLine) {
  FdLine line(1000, 1000, false);
  EXPECT_FALSE(line.Carrier());
  EXPECT_FALSE(line.ByteReady());
  EXPECT_EQ(line.Interest().fd, -1);
}

// Handles that bring no keys and never wake the wait, and a pipe read at its writing end or
// written with nobody reading: the carrier is lost by the first look for input or the first
// write, the machine's wait is asked for nothing, and nothing of the output reaches the handle.
TEST(HandleLine, AHandleThatCannotBeReadOrWrittenDropsTheCarrier) {
  wchar_t directory[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, directory), 0u);
  const std::wstring path = std::wstring(directory) + L"moonflip-fdline-test.txt";
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
  HANDLE gone = nullptr, broken = nullptr;
  ASSERT_TRUE(CreatePipe(&gone, &broken, nullptr, 0));
  CloseHandle(gone);  // nobody reads what goes to broken
  const DWORD both = GENERIC_READ | GENERIC_WRITE;
  HANDLE nul = CreateFileW(L"NUL", both, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  HANDLE file = CreateFileW(path.c_str(), both, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  struct Case {
    const char* what;
    HANDLE in, out;
  } cases[] = {
      {"the NUL device", nul, nul},
      {"a file", file, file},
      {"standard input the NUL device, output a pipe", nul, write},
      {"a pipe's writing end", write, write},
      {"a pipe that nobody reads", read, broken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FdLine line(NumberOf(c.in), NumberOf(c.out), false);
    EXPECT_FALSE(line.ByteReady());
    PutWhileRoom(line, "screen");
    line.Flush();
    EXPECT_FALSE(line.Carrier());
    platform::Line::WaitInterest want = line.Interest();
    EXPECT_EQ(want.fd, -1);
    EXPECT_EQ(want.event, nullptr);
    EXPECT_LT(want.wakeInMs, 0);
  }
  DWORD waiting = 1;
  EXPECT_TRUE(PeekNamedPipe(read, nullptr, 0, nullptr, &waiting, nullptr));
  EXPECT_EQ(waiting, 0u) << "the output went to the pipe";
  EXPECT_EQ(GetFileSize(file, nullptr), 0u) << "the output went to the file";
  for (HANDLE h : {read, write, broken, nul, file}) CloseHandle(h);
  DeleteFileW(path.c_str());
}

// Pipes cannot be waited on: the wait looks again soon while input is wanted.
TEST(HandleLine, PipesReadOneWriteTheOtherAndAGoneWriterDropsTheCarrier) {
  HANDLE inRead, inWrite, outRead, outWrite;
  ASSERT_TRUE(CreatePipe(&inRead, &inWrite, nullptr, 0));
  ASSERT_TRUE(CreatePipe(&outRead, &outWrite, nullptr, 0));
  {
    FdLine line(NumberOf(inRead), NumberOf(outWrite), true);
    EXPECT_FALSE(line.ByteReady());
    platform::Line::WaitInterest want = line.Interest();
    EXPECT_TRUE(want.input);
    EXPECT_GT(want.wakeInMs, 0);
    EXPECT_EQ(want.outputFd, NumberOf(outWrite));
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(inWrite, "keys", 4, &n, nullptr));
    EXPECT_EQ(TakeAll(line), "keys");
    PutWhileRoom(line, "text");
    line.Flush();
    char got[8] = {};
    ASSERT_TRUE(ReadFile(outRead, got, 4, &n, nullptr));
    EXPECT_EQ(std::string(got, n), "text");
    CloseHandle(inWrite);
    EXPECT_FALSE(line.ByteReady());
    EXPECT_FALSE(line.Carrier());
  }
  CloseHandle(outRead);
}

TEST_F(TcpPair, ConnectTcpReachesAListenerAndSaysWhyNot) {
  sockaddr_in address{};
  int size = sizeof address;
  SOCKET listener = NewSocket();
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  const int port = ntohs(address.sin_port);

  platform::NetResult made = platform::ConnectTcp("127.0.0.1", port);
  ASSERT_TRUE(made) << made.error();
  EXPECT_TRUE(platform::IsOwnHandle(*made)) << "the door's own socket is not inheritable";
  SOCKET answered = accept(listener, nullptr, nullptr);
  {
    FdLine line(*made, *made, true);
    PutWhileRoom(line, "hi");
    line.Flush();
    EXPECT_EQ(Receive(answered, 2), "hi");
  }
  closesocket(answered);
  closesocket(listener);  // nobody listens on the port now
  platform::NetResult refused = platform::ConnectTcp("127.0.0.1", port);
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().empty());
}

TEST(ListenForOne, TakesTheFirstCaller) {
  ASSERT_TRUE(platform::StartWinsock());
  // A free port, found by binding one and letting it go.
  SOCKET probe = NewSocket();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  closesocket(probe);
  std::thread caller([address] {
    for (int i = 0; i < 100; ++i) {
      SOCKET s = NewSocket();
      if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        send(s, "c", 1, 0);
        Sleep(200);
        closesocket(s);
        return;
      }
      closesocket(s);
      Sleep(50);
    }
  });
  platform::NetResult got = platform::ListenForOne("127.0.0.1", ntohs(address.sin_port));
  caller.join();
  ASSERT_TRUE(got) << got.error();
  FdLine line(*got, *got, true);
  for (int i = 0; i < 20 && !line.ByteReady(); ++i) AwaitLine(line);
  EXPECT_EQ(TakeAll(line), "c");
}

}  // namespace
