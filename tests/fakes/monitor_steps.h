// The steps of the monitor port's tests on every system: one pass of the machine's wait over a
// port, a connection to a node as mfmonitor makes it, and the node's next message while the node
// is served.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/face/syswait.h"
#include "platform/monitor/monitorclient.h"
#include "platform/monitor/monitorport.h"
#include "platform/monitor/monitorwire.h"
#include "platform/screen/renderer.h"
#include "platform/screen/textscreen.h"

namespace fakes {

// One pass of the machine's wait over the port: what it watches, for at most timeoutMs, then
// served.
inline void ServePort(platform::MonitorPort& port, int timeoutMs) {
  std::vector<platform::sys::Waited> entries;
  port.Watch(entries);
  ASSERT_LE(entries.size(), 64u);  // what one wait takes on Windows
  if (!entries.empty()) {
    ASSERT_NE(platform::sys::WaitForAny(entries, timeoutMs), platform::sys::WaitEnd::kFailed);
  }
  port.Service(entries.data(), entries.size());
}

// A connection to node's port, which is expected to answer.
inline std::unique_ptr<platform::MonitorClient> ConnectMonitor(int node) {
  auto client = platform::MonitorClient::Connect(node);
  EXPECT_TRUE(client) << (client ? "" : client.error().reason);
  return client ? std::move(*client) : nullptr;
}

// The node's next message to client, with serve run between the client's looks; none when the
// node closed the connection or said nothing in 40 rounds.
inline std::optional<platform::MonitorMessage> AnswerServed(platform::MonitorClient& client,
                                                            const std::function<void()>& serve) {
  for (int i = 0; i < 40; ++i) {
    if (auto m = client.Next()) return m;
    if (client.Closed()) break;
    serve();
    client.Wait(nullptr, 0);
  }
  return client.Next();
}

// Asks to attach monitor (80 by 25) and serves the port, waiting timeoutMs at each pass, until
// the port has it attached.
inline void AttachServed(platform::MonitorClient& monitor, platform::MonitorPort& port,
                         int timeoutMs) {
  monitor.Send(platform::MonitorType::kAttach, "80 25");
  for (int i = 0; i < 100 && !port.Attached(); ++i) ServePort(port, timeoutMs);
  ASSERT_TRUE(port.Attached());
}

// Fills every row of screen but the last with letters, and gives the most that may wait for a
// monitor that reads nothing: the whole screen drawn afresh with a bell, twice over, more than
// any frame that can be waiting.
inline size_t FillScreenForQueue(platform::TextScreen& screen) {
  for (int row = 0; row < 24; ++row) screen.Write(std::string(79, 'A' + row % 26) + "\r\n");
  platform::ScreenRenderer fresh;
  fresh.SetTerminalSize(80, 25);
  return 2 * platform::EncodeMonitorMessage(platform::MonitorType::kScreen,
                                            fresh.Frame(screen) + "\a")
                 .size();
}

}  // namespace fakes
