// A door server's trust in its callers: the BBSes it serves, each bound to the links by which
// it reaches the server, and the check that takes a caller of an rlogin line or refuses them.
//
// A BBS's tag comes in the handshake's server-user field ("[TAG]name"), which the calling side
// writes as it likes; it is believed only when the connection came in on one of that BBS's
// links: the server's own port behind the BBS's SSH account (port:N), or the BBS's own
// addresses for plain rlogin (from:ADDRESS, from:ADDRESS/BITS, IPv4 or IPv6).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/face/line.h"

namespace door {

// An IPv4 or IPv6 address; an IPv4 address in bytes 0 to 3. An IPv6 address that maps an IPv4
// one (::ffff:a.b.c.d, as a dual-stack socket tells an IPv4 peer) is that IPv4 address.
struct IpAddress {
  std::array<uint8_t, 16> bytes{};
  bool v4 = false;
  bool operator==(const IpAddress&) const = default;
};

// The address of dotted IPv4 or IPv6 text (without brackets; a zone, "%eth0", is dropped);
// none for any other text.
std::optional<IpAddress> ParseIpAddress(std::string_view text);

// One way by which a caller may reach the server.
struct ServerLink {
  enum class Kind : uint8_t { kPort, kFrom };
  Kind kind = Kind::kPort;
  int port = 0;       // kPort: the server's port, 1 to 65535
  IpAddress address;  // kFrom: the network's address, and the bits of it that count
  int bits = 0;
  bool operator==(const ServerLink&) const = default;
};

// A link as the control file writes it (port:N, from:ADDRESS, from:ADDRESS/BITS; the word's
// case does not count); none for a word that is no link.
std::optional<ServerLink> ParseServerLink(std::string_view word);
// Whether the connection that the handshake came on is one of this link's.
bool LinkTakes(const ServerLink& link, const platform::RloginCaller& connection);

// A BBS that the server serves: its tag (upper case) and its links.
struct ServedBbs {
  std::string tag;
  std::vector<ServerLink> links;
  bool operator==(const ServedBbs&) const = default;
};

// The control file's door-server settings.
struct ServerSettings {
  std::vector<ServedBbs> bbses;            // BBSTAG lines, a tag once (its last line)
  bool untaggedTaken = false;              // UNTAGGED given
  std::vector<ServerLink> untaggedLinks;   // its links; none: from any link
  uint16_t visitTime = 60;                 // VISITTIME: the minutes of a visit
  bool oneBbs = false;                     // ONEBBS: player names carry no tag
  bool operator==(const ServerSettings&) const = default;
};

// Whether text is a BBS tag: 1 to 8 of A-Z, 0-9, "-" and "_".
bool IsBbsTag(std::string_view text);

// The handshake's server-user field: a tag in brackets at its start (upper-cased), and the name
// after it with the spaces at its ends dropped; without one, the whole field is the name.
struct ServerUser {
  bool tagged = false;
  std::string tag;
  std::string name;
};
ServerUser SplitServerUser(std::string_view field);

// Why a caller is refused, or kNone when the caller is taken.
enum class ServerRefusal : uint8_t {
  kNone,
  kNotListed,     // a tag that no BBSTAG line lists
  kOtherLink,     // a listed tag that came on none of its links
  kNoTag,         // no tag, and no UNTAGGED line
  kUntaggedLink,  // no tag, on none of UNTAGGED's links
  kNoName,        // nobody: the name is empty
  kBadName,       // a name with a control character, which no file or screen may take
};

// The door server's word on a caller: their tag is believed only through its links.
ServerRefusal CheckServerCaller(const ServerSettings& settings, const ServerUser& user,
                          const platform::RloginCaller& connection);

// The one line a refused caller is sent (without its end): a caller of a tag is told the same
// whether the tag is not listed or came on another link, and so learns nothing of the list.
std::string RefusalText(ServerRefusal refusal, const ServerUser& user);
// The log's event of a refusal: which tag, from where, to which port, and why.
std::string RefusalEvent(ServerRefusal refusal, const ServerUser& user,
                         const platform::RloginCaller& connection);

}  // namespace door
