// A node's monitor pipe from both ends in one process, on Windows: the port is served as the
// machine's wait serves it (its event handles in one WaitForMultipleObjects, then Service), and
// a MonitorClient connects as mfmonitor does.
#include <windows.h>
#include <aclapi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/monitor_steps.h"
#include "platform/monitor/monitorclient.h"
#include "platform/monitor/monitorport.h"
#include "platform/monitor/monitorwire.h"
#include "platform/screen/renderer.h"
#include "platform/screen/textscreen.h"

namespace {

using platform::MonitorClient;
using platform::MonitorMessage;
using platform::MonitorPort;
using platform::MonitorType;

// A fresh directory, the current one while the object lives.
class DoorDir {
 public:
  DoorDir() {
    static int count = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("moonflip-test-" + std::to_string(GetCurrentProcessId()) + "-" +
             std::to_string(++count));
    std::filesystem::create_directories(path_);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~DoorDir() {
    std::filesystem::current_path(old_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_, old_;
};

class MonitorPipe : public testing::Test {
 protected:
  void SetUp() override {
    std::string note;
    port = MonitorPort::Open(".", 1, screen, [] {
      return platform::NodeStatus{"MARY SMITH", 44, "UTF-8 (probed)"};
    }, note);
    ASSERT_NE(port, nullptr) << note;
    EXPECT_EQ(note, "");
  }
  std::unique_ptr<MonitorClient> Connect(int node = 1) { return fakes::ConnectMonitor(node); }
  // Serves the port until the client has the node's next message.
  std::optional<MonitorMessage> Answer(MonitorClient& client) {
    return fakes::AnswerServed(client, [this] { fakes::ServePort(*port, 50); });
  }

  DoorDir dir;
  platform::TextScreen screen{25};
  std::unique_ptr<MonitorPort> port;
};

TEST_F(MonitorPipe, ListedAnsweredAttachedFramesAndKeysThenGoneWithTheNode) {
  auto listed = platform::MonitorSocketNodes();
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(*listed, std::vector<int>{1});

  auto lister = Connect();
  ASSERT_NE(lister, nullptr);
  lister->Send(MonitorType::kList, platform::kListWithTerminal);
  EXPECT_EQ(Answer(*lister),
            (MonitorMessage{MonitorType::kList, "MARY SMITH\t44\tUTF-8 (probed)"}));
  EXPECT_EQ(Answer(*lister), std::nullopt);  // the node closes after the list line
  EXPECT_TRUE(lister->Closed());

  screen.Write("Hello from node 1");
  auto monitor = Connect();
  ASSERT_NE(monitor, nullptr);
  monitor->Send(MonitorType::kAttach, "80 26");
  EXPECT_EQ(Answer(*monitor), (MonitorMessage{MonitorType::kAttached, "1"}));
  std::string frames;
  for (int i = 0; i < 20 && frames.find("Hello from node 1") == std::string::npos; ++i)
    if (auto m = Answer(*monitor)) frames += m->payload;
  EXPECT_NE(frames.find("Hello from node 1"), std::string::npos);
  EXPECT_TRUE(port->Attached());

  // A second monitor is turned away while the first watches.
  auto second = Connect();
  ASSERT_NE(second, nullptr);
  second->Send(MonitorType::kAttach, "80 25");
  std::optional<MonitorMessage> refused = Answer(*second);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->type, MonitorType::kRefused);

  monitor->Send(MonitorType::kKeys, std::string("a\0H", 3));
  for (int i = 0; i < 40 && !port->KeyReady(); ++i) fakes::ServePort(*port, 50);
  std::vector<uint8_t> codes;
  while (port->KeyReady()) codes.push_back(port->TakeKey());
  EXPECT_EQ(codes, (std::vector<uint8_t>{'a', 0, 0x48}));

  monitor.reset();  // detaches
  for (int i = 0; i < 40 && port->Attached(); ++i) fakes::ServePort(*port, 50);
  EXPECT_FALSE(port->Attached());

  port.reset();  // the node ends: its pipe and its marker go with it
  auto left = platform::MonitorSocketNodes();
  ASSERT_TRUE(left) << left.error();
  EXPECT_EQ(*left, std::vector<int>{});
  auto gone = MonitorClient::Connect(1);
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().notRunning) << gone.error().reason;
}

TEST_F(MonitorPipe, OneNodeOfANumberPerDoorDirectoryWhateverPathNamesIt) {
  EXPECT_EQ(platform::MonitorPipeName(".", 1), platform::MonitorPipeName(dir.Path(), 1));
  EXPECT_NE(platform::MonitorPipeName(".", 1), platform::MonitorPipeName(".", 2));

  std::string note;
  EXPECT_EQ(MonitorPort::Open(dir.Path(), 1, screen, nullptr, note), nullptr);
  EXPECT_NE(note.find("No monitor for node 1: a running node of that number offers \\\\.\\pipe\\"),
            std::string::npos)
      << note;
  EXPECT_NE(MonitorPort::Open(".", 2, screen, nullptr, note), nullptr) << note;

  DoorDir other;  // another door directory has a node 1 of its own
  EXPECT_NE(platform::MonitorPipeName(".", 1), platform::MonitorPipeName(dir.Path(), 1));
  EXPECT_NE(MonitorPort::Open(".", 1, screen, nullptr, note), nullptr) << note;
}

// The pipe's access list: full access for this user and the administrators, and no other entry,
// nothing inherited into it.
TEST_F(MonitorPipe, OnlyTheNodesUserAndTheAdministratorsMayOpenThePipe) {
  const std::wstring name = [] {
    std::string narrow = platform::MonitorPipeName(".", 1);
    return std::wstring(narrow.begin(), narrow.end());
  }();
  HANDLE pipe = CreateFileW(name.c_str(), READ_CONTROL, 0, nullptr, OPEN_EXISTING,
                            SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR security = nullptr;
  ASSERT_EQ(GetSecurityInfo(pipe, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            &dacl, nullptr, &security),
            ERROR_SUCCESS);
  CloseHandle(pipe);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(security, &control, &revision));
  EXPECT_TRUE(control & SE_DACL_PROTECTED);
  ASSERT_NE(dacl, nullptr);  // a null list would let everyone in

  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  BYTE userInfo[256];
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, userInfo, sizeof userInfo, &size));
  CloseHandle(token);
  PSID user = reinterpret_cast<TOKEN_USER*>(userInfo)->User.Sid;
  BYTE adminsBuffer[SECURITY_MAX_SID_SIZE];
  DWORD adminsSize = sizeof adminsBuffer;
  ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, adminsBuffer, &adminsSize));

  ASSERT_EQ(dacl->AceCount, 2);
  bool userSeen = false, adminsSeen = false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &entry));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    ASSERT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    PSID sid = &allowed->SidStart;
    userSeen |= EqualSid(sid, user) != 0;
    adminsSeen |= EqualSid(sid, adminsBuffer) != 0;
  }
  EXPECT_TRUE(userSeen);
  EXPECT_TRUE(adminsSeen);
  LocalFree(security);
}

// A monitor that stops reading fills the pipe; the node's frames then wait for it, one at a
// time, instead of piling up, and all of it arrives once it reads again.
TEST_F(MonitorPipe, AMonitorThatReadsNothingHoldsTheNodeToOneFrame) {
  auto monitor = Connect();
  ASSERT_NE(monitor, nullptr);
  ASSERT_NO_FATAL_FAILURE(fakes::AttachServed(*monitor, *port, 10));

  const size_t bound = fakes::FillScreenForQueue(screen);
  for (int i = 0; i < 20'000; ++i) {
    screen.Write(i % 100 == 0 ? "\r\nmore " : "x");
    if (i % 20 == 0) port->Render();
    if (i % 200 == 0) fakes::ServePort(*port, 0);
  }
  EXPECT_LE(port->Queued(), bound);
  EXPECT_GT(port->Queued(), 0u);  // the pipe is full: something does wait
  EXPECT_TRUE(port->Attached());

  screen.Write("#THE#END#");  // no cell of it as it was, so the frame carries it whole
  port->Render();
  std::string after;
  for (int i = 0; i < 2000 && after.find("#THE#END#") == std::string::npos; ++i) {
    fakes::ServePort(*port, 0);
    monitor->Wait(nullptr, 5);
    while (auto m = monitor->Next()) after += m->payload;
  }
  EXPECT_NE(after.find("#THE#END#"), std::string::npos) << after.size();
  EXPECT_EQ(port->Queued(), 0u);
}

// A peer that sends what is no message is let go; the node goes on offering its pipe.
TEST_F(MonitorPipe, GarbageEndsThatConnectionAlone) {
  auto monitor = Connect();
  ASSERT_NE(monitor, nullptr);
  monitor->Send(MonitorType::kAttach, "80 25");
  EXPECT_EQ(Answer(*monitor), (MonitorMessage{MonitorType::kAttached, "1"}));
  std::string name = platform::MonitorPipeName(".", 1);
  HANDLE raw = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  ASSERT_NE(raw, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(raw, "Z\0\0\0\0", 5, &written, nullptr));
  char byte;
  DWORD got = 1;
  for (int i = 0; i < 40 && got != 0; ++i) {
    fakes::ServePort(*port, 50);
    DWORD available = 0;
    if (!PeekNamedPipe(raw, nullptr, 0, nullptr, &available, nullptr)) got = 0;  // closed
    else if (available > 0) ReadFile(raw, &byte, 1, &got, nullptr);
  }
  EXPECT_EQ(got, 0u);
  CloseHandle(raw);
  EXPECT_TRUE(port->Attached());  // the watching monitor is untouched
}

}  // namespace
