// An rlogin caller on a real TCP connection handed over on standard input and output, as socket
// activation hands it: the handshake's answer, the urgent question for the window's size, the
// window message taken out of the input, and who the machine says the caller is.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "fakes/flat_results.h"
#include "fakes/host_line.h"
#include "platform/pc.h"
#include "platform/terminal/terminal.h"

namespace {

using namespace std::string_literals;
using fakes::Received;

// A connection on the loopback: the client's end and the door's.
struct Connection {
  fakes::Listener listener;
  int client = socket(AF_INET, SOCK_STREAM, 0), door = -1, port = listener.port;
  Connection() {
    connect(client, reinterpret_cast<sockaddr*>(&listener.address), sizeof listener.address);
    door = accept(listener.fd, nullptr, nullptr);
    close(listener.fd);
    listener.fd = -1;
  }
  ~Connection() {
    close(client);
    if (door >= 0) close(door);
  }
};

// The door's side in a child whose standard input and output are the connection: what it was
// told, one field a line, written to report.
void Door(int socket, int report) {
  dup2(socket, 0);
  dup2(socket, 1);
  close(socket);
  std::unique_ptr<platform::Pc> pc = platform::MakeHostPc(nullptr);
  std::string told = fakes::FailureOf(pc->ConnectLine(1, "rlogin", std::nullopt)) + "\n";
  if (std::optional<platform::RloginCaller> caller = pc->RloginCallerOn(1)) {
    told += caller->clientUser + "\n" + caller->serverUser + "\n" + caller->terminalType + "\n" +
            std::to_string(caller->speed) + "\n" + caller->peerAddress + "\n" +
            caller->localAddress + "\n" + std::to_string(caller->localPort) + "\n";
  }
  // The caller's first key, which the client sends after its window message: the window's
  // size is in by then, and the finder takes it as it is.
  told += std::to_string(Received(*pc, 1)) + "\n";
  platform::CallerTerminal found = pc->FindCallerTerminal(1, false, platform::Charset::kAuto);
  told += found.name + "\n" + std::to_string(found.columns) + "x" + std::to_string(found.rows);
  if (write(report, told.data(), told.size()) != static_cast<ssize_t>(told.size())) _exit(2);
  _exit(0);
}

TEST(RloginSocket, AnsweredAskedForItsWindowAndTold) {
  Connection c;
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    Door(c.door, report[1]);
  }
  close(report[1]);
  close(c.door);
  c.door = -1;

  std::string handshake = "\0mary\0[ABC]Mary Smith\0ansi-bbs/38400\0"s;
  ASSERT_EQ(send(c.client, handshake.data(), handshake.size(), 0),
            static_cast<ssize_t>(handshake.size()));
  char answer = 'x';
  ASSERT_EQ(recv(c.client, &answer, 1, 0), 1);
  EXPECT_EQ(answer, '\0');
  // The urgent byte comes out of band, and nothing else has come in band.
  pollfd urgent{c.client, POLLPRI, 0};
  ASSERT_EQ(poll(&urgent, 1, 5000), 1);
  unsigned char request = 0;
  ASSERT_EQ(recv(c.client, &request, 1, MSG_OOB), 1);
  EXPECT_EQ(request, 0x80);
  EXPECT_EQ(recv(c.client, &answer, 1, MSG_DONTWAIT), -1);

  // Rows 30, columns 100, split across two sends; then a key.
  std::string first = "\xff\xff"s, rest = "ss\x00\x1e\x00\x64\x00\x00\x00\x00k"s;
  send(c.client, first.data(), first.size(), 0);
  usleep(50000);
  send(c.client, rest.data(), rest.size(), 0);

  std::string told;
  char buffer[512];
  for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;) told.append(buffer, got);
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(told, "\nmary\n[ABC]Mary Smith\nansi-bbs\n38400\n127.0.0.1\n127.0.0.1\n" +
                      std::to_string(c.port) + "\n" + std::to_string('k') + "\nANSI-BBS\n100x30");
}

}  // namespace
