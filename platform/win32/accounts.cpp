/*
 * Reads security identifiers out of tokens, processes and files, copies each into a byte vector of
 * its own, and compares them. A process handle leads to its token, and the token to its user and
 * default owner; this process and a pipe's server both go that way. A step that fails leaves its
 * identifier empty, and an empty one matches nothing, not even another empty one.
 */
#include "platform/win32/accounts.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

namespace platform::win32 {

namespace {

Sid Bytes(PSID sid) {
  if (sid == nullptr || !IsValidSid(sid)) return {};
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return Sid(bytes, bytes + GetLengthSid(sid));
}

// One kind of a token's information, whole.
std::vector<BYTE> TokenPart(HANDLE token, TOKEN_INFORMATION_CLASS part) {
  DWORD size = 0;
  // Called without a buffer, this fails by design and only leaves the needed byte count in size.
  GetTokenInformation(token, part, nullptr, 0, &size);
  std::vector<BYTE> info(size);
  if (size == 0 || !GetTokenInformation(token, part, info.data(), size, &size)) info.clear();
  return info;
}

}  // namespace

Identity TokenIdentity(void* token) {
  Identity who;
  std::vector<BYTE> user = TokenPart(token, TokenUser);
  // The Sid pointer leads into the user buffer itself, so its bytes are copied while that vector
  // lives.
  if (!user.empty()) who.user = Bytes(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
  std::vector<BYTE> owner = TokenPart(token, TokenOwner);
  if (!owner.empty()) who.owner = Bytes(reinterpret_cast<TOKEN_OWNER*>(owner.data())->Owner);
  return who;
}

namespace {

Identity IdentityOfProcess(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
  Identity who = TokenIdentity(token);
  CloseHandle(token);
  return who;
}

}  // namespace

bool SameSid(const Sid& a, const Sid& b) {
  // An empty vector holds no SID for EqualSid to read, so both are checked first.
  return !a.empty() && !b.empty() &&
         EqualSid(const_cast<unsigned char*>(a.data()), const_cast<unsigned char*>(b.data()));
}

bool Identity::Is(const Sid& sid) const { return SameSid(sid, user) || SameSid(sid, owner); }

bool TrustedPipeServer(const Identity& server, const Identity& own, const Sid& runDirOwner) {
  return server.Is(own.user) || server.Is(runDirOwner);
}

Identity OwnIdentity() { return IdentityOfProcess(GetCurrentProcess()); }

Identity PipeServerIdentity(void* pipe) {
  ULONG pid = 0;
  if (!GetNamedPipeServerProcessId(static_cast<HANDLE>(pipe), &pid)) return {};
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return {};
  Identity who = IdentityOfProcess(process);
  CloseHandle(process);
  return who;
}

Sid OwnerOf(const std::wstring& path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                            nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return {};
  Sid bytes = Bytes(owner);
  // owner points into the descriptor, so this has to come after the copy.
  LocalFree(descriptor);
  return bytes;
}

std::wstring SidText(const Sid& sid) {
  LPWSTR text = nullptr;
  if (sid.empty() || !ConvertSidToStringSidW(const_cast<unsigned char*>(sid.data()), &text))
    return L"";
  std::wstring copy(text);
  LocalFree(text);
  return copy;
}

}  // namespace platform::win32
