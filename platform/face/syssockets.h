// The operating system's socket primitives, which the callers' TCP lines are built on: resolving
// a host, a stream socket, connecting, listening and taking one caller, the addresses of a connection's two ends, and urgent data. A socket is a descriptor, or a SOCKET's number on Windows; -1 is none. Every socket
// is closed across the programs the door starts. A failure is told in the system's own words.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace platform::sys {

// One address of a host for a stream socket, as the system's resolver gives it: its family,
// type and protocol, and the system's address record as bytes.
struct SocketAddress {
  int family = 0, type = 0, protocol = 0;
  std::string bytes;
};

// The addresses of the resolver's list (getaddrinfo's, whose record is the same on both
// systems), in its order.
template <class AddressInfo>
std::vector<SocketAddress> AddressesOf(const AddressInfo* found) {
  std::vector<SocketAddress> addresses;
  for (const AddressInfo* a = found; a != nullptr; a = a->ai_next) {
    addresses.push_back(SocketAddress{
        a->ai_family, a->ai_socktype, a->ai_protocol,
        std::string(reinterpret_cast<const char*>(a->ai_addr), a->ai_addrlen)});
  }
  return addresses;
}

// Makes the system's sockets ready.
Result<void, std::string> StartSockets();
// The addresses of host:port in the resolver's order (passive: for a listener).
Result<std::vector<SocketAddress>, std::string> Resolve(const std::string& host, int port,
                                                        bool passive);
// A new stream socket for the address.
Result<int, std::string> OpenSocket(const SocketAddress& address);
// Connects the socket to the address, through interruptions by signals other than a hang-up.
Result<void, std::string> Connect(int socket, const SocketAddress& address);
// Binds the socket to the address as a listener whose port is the door's alone, and listens
// for one caller.
Result<void, std::string> BindAndListen(int socket, const SocketAddress& address);
// Why a listener took no caller: a hang-up or termination signal ended the wait, or the
// system's words for its failure.
struct NoCaller {
  bool toldToEnd = false;
  std::string reason;  // when not toldToEnd
};
// Waits for and takes the first caller of a listener.
Result<int, NoCaller> AcceptOne(int listener);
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
