// TCP for a COM port's line: a connection the door makes, or one caller that the door waits
// for (the trial listener). Each gives a connected socket for an FdLine, or the system's reason
// why there is none. The sockets are closed across the programs the door starts.
#pragma once
#include <string>

#include "platform/result.h"

namespace platform {

// The connected socket, or why there is none in the system's words.
using NetResult = Result<int, std::string>;

// Connects to host:port, trying each of the host's addresses in turn.
[[nodiscard]] NetResult ConnectTcp(const std::string& host, int port);

// Listens on host:port (port 0: a free one), tells standard error "Waiting for a caller on
// HOST:PORT" with the port in use, and takes the first caller; then listens no more. The wait
// ends early, without a caller, when a hang-up or termination signal comes.
[[nodiscard]] NetResult ListenForOne(const std::string& host, int port);

}  // namespace platform
