// The operating system's socket primitives, which the callers' TCP lines are built on: resolving
// a host, a stream socket, connecting, listening, the port a socket is bound to and taking one
// caller, the addresses of a connection's two ends, and urgent data. A socket is a descriptor, or a SOCKET's number on Windows; -1 is none. Every socket
// is closed across the programs the door starts. A failure is told in the system's own words.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace platform::sys {

// One address of a host for a stream socket, as the system's resolver gives it: its family,
// type and protocol, and the system's address record as bytes.
struct SocketAddress {
  int family = 0, type = 0, protocol = 0;
  std::string bytes;
};

// Makes the system's sockets ready; "" when they are, else why not.
std::string StartSockets();
// The addresses of host:port in the resolver's order (passive: for a listener); none, with
// error set, when there are none.
std::vector<SocketAddress> Resolve(const std::string& host, int port, bool passive,
                                   std::string& error);
// A new stream socket for the address, or -1 with error set.
int OpenSocket(const SocketAddress& address, std::string& error);
// Connects the socket to the address, through interruptions by signals other than a hang-up.
bool Connect(int socket, const SocketAddress& address, std::string& error);
// Binds the socket to the address as a listener whose port is the door's alone, and listens
// for one caller.
bool BindAndListen(int socket, const SocketAddress& address, std::string& error);
// The port the socket is bound to, when the system tells it.
std::optional<int> LocalPort(int socket);
// Waits for and takes the first caller of a listener; -1 with error set, or with toldToEnd set
// when a hang-up or termination signal ended the wait.
int AcceptOne(int listener, std::string& error, bool& toldToEnd);
// Sends each small write at once: a caller's echo must not wait for more to come.
void NoDelay(int socket);
// One end of a connection: its address as text (IPv4 dotted, an IPv4 address that an IPv6
// socket carries as IPv4 too, IPv6 without brackets or zone) and its port.
struct SocketEnd {
  std::string address;
  int port = 0;
};
// This host's end of the socket's connection (getsockname), and the far end's (getpeername);
// none when the socket is no IP socket or not connected.
std::optional<SocketEnd> LocalEnd(int socket);
std::optional<SocketEnd> PeerEnd(int socket);
// Sends byte as urgent (out-of-band) data, after what the socket already holds to send; false
// when the system took none of it (no room now, or no such socket).
bool SendUrgent(int socket, unsigned char byte);
void CloseSocket(int socket);
// Ends both directions of the socket's connection, for every process that holds it: its peer
// sees the connection end.
void ShutdownSocket(int socket);

}  // namespace platform::sys
