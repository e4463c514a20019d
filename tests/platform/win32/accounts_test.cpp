// Who a program runs as and who owns a file, as the monitor's pipe asks at its two ends.
#include "platform/win32/accounts.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using platform::win32::Identity;
using platform::win32::Sid;

Sid WellKnown(WELL_KNOWN_SID_TYPE type) {
  Sid sid(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(sid.size());
  if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
  sid.resize(size);
  return sid;
}

}  // namespace

// A monitor trusts the program at a node's pipe when it runs as the monitor's own user or as
// the owner of the nodes' run directory, and nothing else; what could not be read is trusted
// never.
TEST(Accounts, APipesServerIsTrustedAsItsOwnUserOrTheRunDirectorysOwner) {
  const Sid sysop = WellKnown(WinLocalSystemSid);  // any three distinct accounts will do
  const Sid bbs = WellKnown(WinLocalServiceSid);
  const Sid stranger = WellKnown(WinNetworkServiceSid);
  const Sid admins = WellKnown(WinBuiltinAdministratorsSid);
  ASSERT_FALSE(sysop.empty() || bbs.empty() || stranger.empty() || admins.empty());
  struct Case {
    const char* what;
    Identity server, own;
    Sid runDirOwner;
    bool trusted;
  } cases[] = {
      {"the monitor's own user", {sysop, sysop}, {sysop, sysop}, sysop, true},
      {"the run directory's owner, watched by an administrator", {bbs, bbs}, {sysop, admins}, bbs,
       true},
      {"a stranger", {stranger, stranger}, {sysop, sysop}, bbs, false},
      {"a stranger, the run directory unreadable", {stranger, stranger}, {sysop, sysop}, {}, false},
      {"an elevated node whose run directory the administrators own", {bbs, admins},
       {sysop, admins}, admins, true},
      {"a server that could not be asked", {}, {sysop, sysop}, {}, false},
      {"nothing known of anyone", {}, {}, {}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::win32::TrustedPipeServer(c.server, c.own, c.runDirOwner), c.trusted)
        << c.what;
}

// This program's identity, the owner of a directory it made and the server of a pipe it serves
// are read and agree; a handle that is no pipe tells of no server.
TEST(Accounts, OwnIdentityOwnsWhatItMakesAndServesItsOwnPipe) {
  const Identity own = platform::win32::OwnIdentity();
  ASSERT_FALSE(own.user.empty());
  EXPECT_NE(platform::win32::SidText(own.user).rfind(L"S-1-", 0), std::wstring::npos);

  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("moonflip-owner-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(own.Is(platform::win32::OwnerOf(dir.wstring())));
  std::filesystem::remove(dir);
  EXPECT_TRUE(platform::win32::OwnerOf(dir.wstring()).empty());

  const std::wstring name =
      L"\\\\.\\pipe\\moonflip-accounts-test-" + std::to_wstring(GetCurrentProcessId());
  HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 512, 512,
                                   0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE) << GetLastError();
  HANDLE client = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                              nullptr);
  ASSERT_NE(client, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_TRUE(platform::win32::PipeServerIdentity(client).Is(own.user));
  EXPECT_TRUE(platform::win32::PipeServerIdentity(GetCurrentProcess()).user.empty());
  CloseHandle(client);
  CloseHandle(server);
}
