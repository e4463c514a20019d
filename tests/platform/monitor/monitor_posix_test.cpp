// A node's monitor socket from both ends in one process: the host machine offers it, a
// MonitorClient connects as mfmonitor does, and the machine's wait serves it.
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/monitor_steps.h"
#include "fakes/pseudo_terminal.h"
#include "fakes/scratch_dir.h"
#include "platform/dos/dosconsole.h"
#include "platform/dos/environment.h"
#include "platform/monitor/monitorclient.h"
#include "platform/monitor/monitorport.h"
#include "platform/monitor/monitorwire.h"
#include "platform/pc.h"
#include "platform/screen/renderer.h"
#include "platform/terminal/terminal.h"

namespace {

using platform::MonitorClient;
using platform::MonitorMessage;
using platform::MonitorType;

TEST(MonitorPeer, OnlyTheNodesOwnUserAndRoot) {
  EXPECT_TRUE(platform::MonitorPeerAllowed(1000, 1000));
  EXPECT_TRUE(platform::MonitorPeerAllowed(0, 1000));
  EXPECT_FALSE(platform::MonitorPeerAllowed(1001, 1000));
  EXPECT_FALSE(platform::MonitorPeerAllowed(1000, 0));
}

class MonitorSocket : public testing::Test, public fakes::ScratchDir {
 protected:
  void Offer(platform::Pc& machine, int node = 1) {
    machine.OfferMonitor(node, [] { return platform::NodeStatus{"MARY SMITH", 44, "UTF-8 (probed)"}; });
  }
  std::unique_ptr<MonitorClient> Connect(int node = 1) { return fakes::ConnectMonitor(node); }
  // Serves the socket until the client has the node's next message.
  std::optional<MonitorMessage> Answer(MonitorClient& client) {
    return fakes::AnswerServed(client, [this] { pc->WaitForInput(50); });
  }
  std::unique_ptr<MonitorClient> Attach() {
    auto client = Connect();
    client->Send(MonitorType::kAttach, "80 26");
    EXPECT_EQ(Answer(*client), (MonitorMessage{MonitorType::kAttached, "1"}));
    return client;
  }
  static mode_t Mode(const std::string& path) {
    struct stat s {};
    return ::stat(path.c_str(), &s) == 0 ? s.st_mode & 07777 : 0;
  }

  std::unique_ptr<platform::Pc> pc = platform::MakeHostPc(nullptr);
};

TEST_F(MonitorSocket, AnsweredListAndAnAttachedMonitorsFramesAndKeys) {
  Offer(*pc);
  EXPECT_EQ(Mode(".moonflip-run"), 0700u);
  EXPECT_EQ(Mode(".moonflip-run/node1.sock"), 0600u);

  // A monitor that asks for the terminal gets it; one that does not, the line it knows.
  auto lister = Connect();
  lister->Send(MonitorType::kList, platform::kListWithTerminal);
  EXPECT_EQ(Answer(*lister),
            (MonitorMessage{MonitorType::kList, "MARY SMITH\t44\tUTF-8 (probed)"}));
  EXPECT_EQ(Answer(*lister), std::nullopt);
  EXPECT_TRUE(lister->Closed());
  auto oldLister = Connect();
  oldLister->Send(MonitorType::kList);
  EXPECT_EQ(Answer(*oldLister), (MonitorMessage{MonitorType::kList, "MARY SMITH\t44"}));

  EXPECT_FALSE(pc->keyboard.Present());
  auto monitor = Attach();
  std::optional<MonitorMessage> first = Answer(*monitor);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->type, MonitorType::kScreen);
  EXPECT_NE(first->payload.find("\x1b[2J"), std::string::npos);  // a whole frame to begin
  EXPECT_TRUE(pc->keyboard.Present());

  pc->screen.Write("HELLO");
  pc->Flush();
  std::optional<MonitorMessage> frame = Answer(*monitor);
  ASSERT_TRUE(frame);
  EXPECT_NE(frame->payload.find("HELLO"), std::string::npos);
  EXPECT_EQ(frame->payload.find("\x1b[2J"), std::string::npos);  // only what changed

  // ALT-C, x, and half a key that is no key.
  monitor->Send(MonitorType::kKeys, std::string("\0\x2e"
                                                "x\0",
                                                4));
  pc->WaitForInput(200);
  std::vector<int> codes;
  while (pc->keyboard.KeyReady()) codes.push_back(pc->keyboard.TakeKey());
  EXPECT_EQ(codes, (std::vector<int>{0, 0x2E, 'x'}));

  auto second = Connect();
  second->Send(MonitorType::kAttach, "80 25");
  EXPECT_EQ(Answer(*second),
            (MonitorMessage{MonitorType::kRefused, "Node 1 is being watched by another monitor."}));

  monitor.reset();  // detaches
  pc->WaitForInput(200);
  EXPECT_FALSE(pc->keyboard.Present());
}

// A node with no terminal is seen only while a monitor is attached. The monitor's first frame
// waits for the machine's next flush, so that it shows what the program brought up to date when
// it learnt that it is seen (the status row's time), not the screen as nobody watched it.
TEST_F(MonitorSocket, TheScreenIsSeenWhileAMonitorIsAttachedAndItsFirstFrameIsTheScreenOfThen) {
  Offer(*pc);
  pc->screen.Write("STALE");
  EXPECT_FALSE(pc->ScreenSeen());
  auto monitor = Attach();
  EXPECT_TRUE(pc->ScreenSeen());
  pc->screen.SetCursor(1, 1);
  pc->screen.Write("FRESH");
  pc->Flush();
  std::optional<MonitorMessage> first = Answer(*monitor);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->type, MonitorType::kScreen);
  EXPECT_NE(first->payload.find("\x1b[2J"), std::string::npos);  // the whole screen
  EXPECT_NE(first->payload.find("FRESH"), std::string::npos);
  EXPECT_EQ(first->payload.find("STALE"), std::string::npos);

  monitor.reset();
  pc->WaitForInput(200);
  EXPECT_FALSE(pc->ScreenSeen());
}

// The help screen's wait reads the local keyboard alone; with the monitor that was the only
// keyboard gone, before the wait or during it, the wait ends instead of holding the node (or
// ending it for want of a keyboard). Keys the monitor sent before it went come first.
TEST_F(MonitorSocket, AMonitorThatDetachesEndsALocalKeyWaitAsEsc) {
  Offer(*pc);
  auto monitor = Attach();
  monitor->Send(MonitorType::kKeys, "x");
  monitor.reset();
  pc->WaitForInput(200);
  EXPECT_FALSE(pc->keyboard.Present());
  EXPECT_EQ(platform::WaitKey(*pc), 'x');
  EXPECT_EQ(platform::WaitKey(*pc), 0x1B);

  monitor = Attach();
  monitor.reset();  // seen only inside the wait
  EXPECT_EQ(platform::WaitKey(*pc), 0x1B);
}

TEST_F(MonitorSocket, AStaleSocketIsReplacedALiveOneKeptAndOnlyItsOwnRemoved) {
  // What a killed node leaves: a socket file on which nobody listens.
  ASSERT_EQ(::mkdir(".moonflip-run", 0700), 0);
  int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, ".moonflip-run/node1.sock");
  ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(dead);
  auto stale = MonitorClient::Connect(1);
  ASSERT_FALSE(stale);
  EXPECT_TRUE(stale.error().notRunning);

  testing::internal::CaptureStderr();
  Offer(*pc);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  auto lister = Connect();
  lister->Send(MonitorType::kList);
  EXPECT_EQ(Answer(*lister), (MonitorMessage{MonitorType::kList, "MARY SMITH\t44"}));

  // A second node of the same number leaves the running node's socket alone, says so, and
  // offers its own as soon as the running node has ended.
  std::unique_ptr<platform::Pc> twin = platform::MakeHostPc(nullptr);
  testing::internal::CaptureStderr();
  Offer(*twin);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "No monitor for node 1: a running node of that number offers "
            ".moonflip-run/node1.sock; this node offers its own once that one has ended\n");
  lister = Connect();
  lister->Send(MonitorType::kList);
  EXPECT_EQ(Answer(*lister), (MonitorMessage{MonitorType::kList, "MARY SMITH\t44"}));
  lister.reset();
  pc.reset();
  EXPECT_FALSE(Exists(".moonflip-run/node1.sock"));  // the running node removed its own
  testing::internal::CaptureStderr();
  twin->WaitForInput(1000);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(Exists(".moonflip-run/node1.sock"));
  pc = std::move(twin);  // Answer serves pc
  lister = Connect();
  lister->Send(MonitorType::kList);
  EXPECT_EQ(Answer(*lister), (MonitorMessage{MonitorType::kList, "MARY SMITH\t44"}));
  lister.reset();
  pc.reset();
  EXPECT_FALSE(Exists(".moonflip-run/node1.sock"));
}

TEST_F(MonitorSocket, TheRunDirectoryIsTheNodeUsersAlone) {
  ASSERT_EQ(::mkdir(".moonflip-run", 0755), 0);
  Offer(*pc);
  EXPECT_EQ(Mode(".moonflip-run"), 0700u);  // ours, so put back to 0700
  pc.reset();
  if (::geteuid() != 0) GTEST_SKIP() << "another user's directory needs root to make";
  ASSERT_EQ(::chown(".moonflip-run", 65534, 65534), 0);
  pc = platform::MakeHostPc(nullptr);
  testing::internal::CaptureStderr();
  Offer(*pc);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "No monitor for node 1: .moonflip-run: belongs to another user\n");
  EXPECT_FALSE(Exists(".moonflip-run/node1.sock"));
}

// The shell runs where the sysop's key came from: a monitor's ALT-D has the monitor run it,
// and the node waits until the monitor says it ended; a key of the node's own keyboard runs
// the program here.
TEST_F(MonitorSocket, TheShellRunsAtTheMonitorWhoseKeyAskedForIt) {
  Offer(*pc);
  auto monitor = Attach();
  EXPECT_FALSE(platform::Execute(*pc, Path() + "/no-such-shell"));  // no monitor key yet

  monitor->Send(MonitorType::kKeys, std::string("\0\x20", 2));  // ALT-D
  pc->WaitForInput(200);
  ASSERT_EQ(pc->keyboard.TakeKey(), 0);
  ASSERT_EQ(pc->keyboard.TakeKey(), 0x20);
  // The monitor's shell, over before the node reads the word: it waits on that word alone.
  monitor->Send(MonitorType::kShellDone);
  EXPECT_TRUE(platform::Execute(*pc, Path() + "/no-such-shell"));
  std::optional<MonitorMessage> m;
  while ((m = Answer(*monitor)) && m->type == MonitorType::kScreen) {
  }
  EXPECT_EQ(m, (MonitorMessage{MonitorType::kShell, ""}));
}

// A monitor that stops reading (a suspended mfmonitor) holds the node to one frame of its
// screen: the screen changes, is drawn and rings the bell meanwhile without piling anything up,
// and a word that the shell ended, sent before the request for it can have been read, ends
// none, so shell requests do not pile up either. Once the monitor reads again it gets the
// screen as it is, with one bell for all it missed.
TEST(MonitorPortQueue, AMonitorThatReadsNothingHoldsTheNodeToOneFrame) {
  fakes::ScratchDir dir;
  platform::TextScreen screen(25);
  std::string note;
  auto port = platform::MonitorPort::Open(".", 1, screen, nullptr, note);
  ASSERT_NE(port, nullptr) << note;
  auto serve = [&] { fakes::ServePort(*port, 0); };
  auto connected = MonitorClient::Connect(1);
  ASSERT_TRUE(connected) << connected.error().reason;
  std::unique_ptr<MonitorClient> monitor = std::move(*connected);
  ASSERT_NO_FATAL_FAILURE(fakes::AttachServed(*monitor, *port, 0));

  const size_t bound = fakes::FillScreenForQueue(screen);

  for (int i = 0; i < 100'000; ++i) {
    screen.Write(i % 100 == 0 ? "\a\r\n" : "\ax");
    port->Bell();
    if (i % 50 == 0) port->Render();
    if (i % 1000 == 0) serve();
  }
  EXPECT_LE(port->Queued(), bound);
  EXPECT_TRUE(port->Attached());

  ASSERT_TRUE(port->StartShell());
  for (int i = 0; i < 1000; ++i) {
    monitor->Send(MonitorType::kShellDone);
    serve();
  }
  EXPECT_TRUE(port->ShellRunning());
  EXPECT_LE(port->Queued(), bound + platform::EncodeMonitorMessage(MonitorType::kShell).size());

  // Reading again: what waited comes, the shell request last; then the shell's end counts.
  std::optional<MonitorMessage> m;
  bool asked = false;
  for (int i = 0; i < 500 && !asked; ++i) {
    serve();
    monitor->Wait(nullptr, 10);
    while ((m = monitor->Next())) asked = m->type == MonitorType::kShell;
  }
  ASSERT_TRUE(asked);
  monitor->Send(MonitorType::kShellDone);
  for (int i = 0; i < 100 && port->ShellRunning(); ++i) serve();
  EXPECT_FALSE(port->ShellRunning());

  port->Bell();  // owed: the screen's redraw after the shell waits for the socket
  port->Render();
  std::string after;
  for (int i = 0; i < 200 && after.find('\a') == std::string::npos; ++i) {
    serve();
    monitor->Wait(nullptr, 10);
    while ((m = monitor->Next())) after += m->payload;
  }
  EXPECT_EQ(std::count(after.begin(), after.end(), '\a'), 1) << after.size();
}

// With a terminal and a monitor both typing, an extended key's scan code comes from where its
// 0 came, whatever the other keyboard has meanwhile.
TEST_F(MonitorSocket, AnExtendedKeyStaysWholeBetweenTwoKeyboards) {
  fakes::Pty terminal;
  pc = platform::MakeHostPc(platform::Terminal::Adopt(terminal.OpenSlave()));
  ASSERT_NE(pc->display, nullptr);
  Offer(*pc);
  pc->Flush();  // the terminal is taken over
  auto monitor = Attach();

  monitor->Send(MonitorType::kKeys, std::string("\0\x48", 2));  // the up arrow
  pc->WaitForInput(200);
  ASSERT_EQ(pc->keyboard.TakeKey(), 0);
  terminal.Type("b");
  ::usleep(100 * 1000);  // the byte crosses the pseudo-terminal
  std::vector<int> codes;
  while (pc->keyboard.KeyReady()) codes.push_back(pc->keyboard.TakeKey());
  EXPECT_EQ(codes, (std::vector<int>{0x48, 'b'}));
  monitor.reset();
  pc.reset();
}

}  // namespace
