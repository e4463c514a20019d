// The door as a door server: start-up with a caller on an rlogin line, who is taken as the
// handshake names them, or refused with one line; no drop file is read.
#include "doorlayer/doorserver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "doorlayer/door.h"
#include "doorlayer/settings.h"
#include "doorlayer/startup.h"
#include "doorlayer/sysop_fixture.h"
#include "fakes/environment.h"
#include "fakes/scratch_dir.h"
#include "platform/dos/nodenumbers.h"
#include "platform/pc.h"
#ifndef _WIN32
#include "fakes/node_holder_posix.h"
#endif

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// A door server of two BBSes in a scratch door directory, its caller on COM 1's rlogin line.
class DoorServerTest : public sysop_testing::SysopTest {
 protected:
  fakes::ScratchDir dir;
  // The door, which holds its node number's lock file open, goes before its directory.
  void TearDown() override { door.reset(); }

  const std::string kServer =
      "LOGFILE door.log\r\nBBSTAG ABC port:5001\r\nBBSTAG XYZ from:198.51.100.0/24\r\n";

  // The door started with this control file and command line, the handshake from this peer
  // to this port; the program's exit code, exit steps run.
  int Start(const std::string& control, const std::string& serverUser, const char* peer,
            int port, std::vector<std::string> args = {"/Crlogin"}) {
    dir.Put("MOONFLIP.CTL", control);
    MakeDoor(std::move(args));
    fakes::BindFakeLine(door->link, line);
    line.sent.clear();
    pc.rloginCaller = platform::RloginCaller{"mary", serverUser, "ansi", 38400, peer,
                                             "127.0.0.1", port};
    return platform::RunProgram(pc, [this] { door::DoorStart(*door, "MOONFLIP.CTL"); });
  }
  // The log's lines, each ended by "\n" whatever this system ends them with.
  std::string Log() {
    std::string log = fakes::ScratchDir::Slurp("door.log");
    std::erase(log, '\r');
    return log;
  }
};

TEST(RloginLineGiven, TheCommandLinesBindingElseThePortsSetting) {
  struct Case {
    const char* binding;        // the command line's /C
    const char* control;        // a control file line
    const char* com1;           // DOOR_COM1 (nullptr: not set)
    const char* com2;
    bool given;
  };
  const Case cases[] = {
      {"rlogin", "", nullptr, nullptr, true},
      {"rlogin,utf8", "", nullptr, nullptr, true},
      {"rlogin:[::1]:513", "", nullptr, nullptr, true},
      {"rloginx", "", nullptr, nullptr, false},
      {"RLOGIN", "", nullptr, nullptr, false},  // binding kinds are lower case
      {"tcp:rlogin:513", "", nullptr, nullptr, false},
      {"stdio", "", "rlogin", nullptr, false},  // the command line's wins
      {"", "", "rlogin:0.0.0.0:513", nullptr, true},
      {"", "", "fd:0", nullptr, false},
      {"", "", nullptr, nullptr, false},
      {"", "FORCECOM 2", "rlogin", nullptr, false},
      {"", "FORCECOM 2", nullptr, "rlogin", true},
      {"", "COMPORT 2", nullptr, "rlogin", true},
  };
  for (const Case& c : cases) {
    fakes::ScopedVariable com1("DOOR_COM1", c.com1 ? std::optional<std::string>(c.com1)
                                                   : std::nullopt);
    fakes::ScopedVariable com2("DOOR_COM2", c.com2 ? std::optional<std::string>(c.com2)
                                                   : std::nullopt);
    fakes::FakePc fake;
    door::Door door(fake.pc, {});
    ASSERT_TRUE(door::ApplyControlLine(c.control, door.info).ok());
    door.info.lineBinding = c.binding;
    EXPECT_EQ(door::RloginLineGiven(door), c.given)
        << c.binding << " / " << c.control << " / " << (c.com1 ? c.com1 : "-") << " / "
        << (c.com2 ? c.com2 : "-");
  }
}

TEST_F(DoorServerTest, ATakenCallerIsWhoTheHandshakeSaysWithTheServersTime) {
  ASSERT_EQ(Start(kServer, "[abc]  Mary Ann Smith ", "127.0.0.1", 5001), 0);
  const door::DoorInfo& info = door->info;
  EXPECT_EQ(info.userFirstName, "MARY");
  EXPECT_EQ(info.userLastName, "ANN SMITH");
  EXPECT_EQ(info.callerTag, "ABC");
  EXPECT_EQ(info.timeLeft, 60);
  EXPECT_EQ(info.baudRate, 38400);
  EXPECT_FALSE(info.localMode);
  EXPECT_TRUE(info.ansiOn);
  EXPECT_EQ(info.bbsType, door::kNoDropFile);  // and no DORINFO1.DEF was there to read
  // No /N: the node took the lowest free number, and holds it while the door runs.
  EXPECT_EQ(info.nodeNumber, 1);
  EXPECT_EQ(door->serverNode.Number(), 1);
  EXPECT_TRUE(std::filesystem::exists(std::string(platform::kNodeRunDir) + "/node1.lock"));
  EXPECT_THAT(line.sent, HasSubstr("Moonflip door layer"));
  EXPECT_THAT(Log(), HasSubstr("node 1 start: MARY ANN SMITH, n/a, line COM1 (fossil), ANSI, "
                               "60 minutes, BBS [ABC]\n"));
}

TEST_F(DoorServerTest, TheVisitsMinutesAreVisittimesCappedByMaxtime) {
  struct Case {
    const char* lines;
    int16_t minutes;
  };
  const Case cases[] = {
      {"", 60},
      {"VISITTIME 45\r\n", 45},
      {"VISITTIME 90\r\nMAXTIME 30\r\n", 30},
      {"MAXTIME 20\r\n", 20},
      {"VISITTIME 40000\r\nMAXTIME 65535\r\n", 32767},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Start(kServer + c.lines, "[XYZ]Bob", "198.51.100.9", 513, {"/Crlogin", "/N7"}), 0);
    EXPECT_EQ(door->info.timeLeft, c.minutes) << c.lines;
    // The sysop's /N numbers the node: no number is taken.
    EXPECT_EQ(door->info.nodeNumber, 7);
    EXPECT_EQ(door->serverNode.Number(), 0);
  }
}

TEST_F(DoorServerTest, ARefusedCallerIsSentOneLineAndTheLogSaysWhoFromWhereAndWhy) {
  struct Case {
    const char* what;
    std::string control;
    const char* serverUser;
    const char* peer;
    int port;
    const char* sent;
    const char* logged;
  };
  const std::string tagLine = "This door server does not take callers of [ABC] on this link.\r\n";
  const Case cases[] = {
      {"listed on another link", kServer, "[ABC]Mary", "127.0.0.1", 5002, tagLine.c_str(),
       "refused: [ABC] from 127.0.0.1 to port 5002: listed for another link"},
      {"not listed", "LOGFILE door.log\r\n", "[ABC]Mary", "127.0.0.1", 5001, tagLine.c_str(),
       "refused: [ABC] from 127.0.0.1 to port 5001: not listed"},
      {"no tag", kServer, "Mary", "127.0.0.1", 5001,
       "This door server takes callers of its BBSes only.\r\n",
       "refused: untagged caller from 127.0.0.1 to port 5001: no tag"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("door.log");
    EXPECT_EQ(Start(c.control, c.serverUser, c.peer, c.port), 0);
    EXPECT_EQ(line.sent, c.sent);
    EXPECT_THAT(line.Controls(), ::testing::ElementsAre("open 1", "speed 38400", "drain", "close"));
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr(std::string("node 1 ") + c.logged + "\n"));
    EXPECT_THAT(log, EndsWith("node 1 end: refused\n"));
    EXPECT_THAT(log, Not(HasSubstr("start:")));
    line.calls.clear();
  }
}

#ifndef _WIN32
// Other nodes are other processes: a process never keeps itself out of its own locks.
TEST_F(DoorServerTest, WithEveryNodeNumberTakenTheCallerIsToldTheNodesAreBusy) {
  fakes::NodeHolder all(1, platform::kMaxServerNodes);
  ASSERT_EQ(all.Number(), platform::kMaxServerNodes);
  EXPECT_EQ(Start(kServer, "[ABC]Mary", "127.0.0.1", 5001), 0);
  EXPECT_EQ(line.sent, "All of this door server's nodes are busy; call again later.\r\n");
  EXPECT_THAT(Log(), HasSubstr("node 1 refused: all 255 node numbers are taken\n"));
  EXPECT_THAT(Log(), Not(HasSubstr("start:")));

  // A node that ends gives its number to the next caller.
  all.Kill();
  fakes::NodeHolder first;
  ASSERT_EQ(first.Number(), 1);
  ASSERT_EQ(Start(kServer, "[ABC]Mary", "127.0.0.1", 5001), 0);
  EXPECT_EQ(door->info.nodeNumber, 2);
  EXPECT_THAT(Log(), HasSubstr("node 2 start: MARY"));
}
#endif

TEST_F(DoorServerTest, UntaggedAndOneBbsCallersCarryNoTag) {
  ASSERT_EQ(Start(kServer + "UNTAGGED\r\n", "Mary Smith", "192.0.2.1", 23), 0);
  EXPECT_EQ(door->info.userFirstName, "MARY");
  EXPECT_EQ(door->info.callerTag, "");
  ASSERT_EQ(Start(kServer + "ONEBBS\r\n", "[ABC]Mary Smith", "127.0.0.1", 5001), 0);
  EXPECT_EQ(door->info.callerTag, "ABC");  // the player's name leaves it out: see the game
  EXPECT_TRUE(door->info.server.oneBbs);
}

TEST_F(DoorServerTest, ADoorWithoutAnRloginLineReadsItsDropFileAsEver) {
  dir.Put("DORINFO1.DEF",
          "MY BBS\r\nSYSOP\r\nNAME\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\njohn\r\nsmith\r\nTOWN\r\n"
          "2\r\n100\r\n30\r\n");
  ASSERT_EQ(Start(kServer, "[ABC]Mary", "127.0.0.1", 5001, {"/S", "/Ctcp:127.0.0.1:23"}), 0);
  EXPECT_EQ(door->info.userFirstName, "JOHN");
  EXPECT_EQ(door->info.callerTag, "");
  EXPECT_EQ(door->serverNode.Number(), 0);
}

}  // namespace
