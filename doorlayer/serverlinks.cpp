// The door server's links, the addresses they name, and the check of an rlogin caller's tag.
#include "doorlayer/serverlinks.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii.h"
#include "platform/dos/controlfile.h"

namespace door {
namespace {

// Parses port and network links into comparable values, then weighs a caller's tag and name
// against them. Settings loading calls ParseServerLink and IsBbsTag to fill ServerSettings. For a
// connection, SplitServerUser cuts the handshake field, CheckServerCaller matches tag and links
// through LinkTakes, and RefusalText and RefusalEvent word the result for the caller and the log.
// Configured and peer addresses both go through ParseIpAddress, so the two sides compare in one
// form. Nothing here keeps state between calls.
constexpr size_t kMaxTagLength = 8;

// A decimal number of at most maxDigits digits, nothing else; none for any other text.
std::optional<uint32_t> Decimal(std::string_view text, size_t maxDigits) {
  // The digit limit also keeps n from overflowing: callers pass 3 or 5, and up to 9 digits would
  // fit in 32 bits.
  if (text.empty() || text.size() > maxDigits) return std::nullopt;
  uint32_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  return n;
}

// Dotted IPv4 into four bytes: four numbers of 0 to 255, without leading zeros.
bool ParseV4(std::string_view text, uint8_t* out) {
  for (int part = 0; part < 4; ++part) {
    // The last part takes all the text that is left, so in "1.2.3.4.5" it is "4.5", which Decimal
    // refuses.
    size_t dot = part < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return false;
    std::string_view digits = text.substr(0, dot);
    std::optional<uint32_t> n = Decimal(digits, 3);
    if (!n || *n > 255 || (digits.size() > 1 && digits[0] == '0')) return false;
    out[part] = static_cast<uint8_t>(*n);
    text.remove_prefix(part < 3 ? dot + 1 : dot);
  }
  return text.empty();
}

// The value of a hex digit in either case, or -1 for any other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The 16-bit groups of one side of "::" (or of an address without one), an IPv4 tail allowed
// as the last two groups where tailAllowed; false for anything else.
bool ParseGroups(std::string_view text, bool tailAllowed, std::vector<uint8_t>& out) {
  // An empty side is valid because "::" may stand at either end, as in "::1" or "fe80::".
  if (text.empty()) return true;
  for (;;) {
    size_t colon = text.find(':');
    std::string_view group = text.substr(0, colon);
    // Only the last group can be dotted, since no colon may follow it. It adds four bytes, the
    // room of two groups.
    if (colon == std::string_view::npos && tailAllowed && group.find('.') != group.npos) {
      uint8_t v4[4];
      if (!ParseV4(group, v4)) return false;
      out.insert(out.end(), v4, v4 + 4);
      return true;
    }
    // An empty group here comes from a stray single colon, as in "1:2:" or ":1".
    if (group.empty() || group.size() > 4) return false;
    uint32_t value = 0;
    for (char c : group) {
      int digit = HexDigit(c);
      if (digit < 0) return false;
      value = value * 16 + static_cast<uint32_t>(digit);
    }
    // High byte first, so that SameNetwork can compare prefixes byte by byte: "fe80" gives FE,
    // then 80.
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    if (colon == std::string_view::npos) return true;
    text.remove_prefix(colon + 1);
  }
}

bool ParseV6(std::string_view text, std::array<uint8_t, 16>& out) {
  std::vector<uint8_t> head, tail;
  size_t gap = text.find("::");
  if (gap == std::string_view::npos) {
    if (!ParseGroups(text, true, head) || head.size() != 16) return false;
  } else {
    // Searching from gap + 1 rather than gap + 2 also refuses ":::", where the second "::"
    // overlaps the first.
    if (text.find("::", gap + 1) != std::string_view::npos) return false;
    // No IPv4 tail before "::", because a dotted part may only be the end of the whole address.
    if (!ParseGroups(text.substr(0, gap), false, head)) return false;
    if (!ParseGroups(text.substr(gap + 2), true, tail)) return false;
    // "::" stands for one group at least.
    if (head.size() + tail.size() > 14) return false;
  }
  out.fill(0);
  std::copy(head.begin(), head.end(), out.begin());
  // The tail is set against the end and the gap stays zero: "fe80::1" has a head of FE 80 in bytes
  // 0 and 1 and a tail of 00 01 in bytes 14 and 15.
  std::copy(tail.begin(), tail.end(), out.end() - static_cast<std::ptrdiff_t>(tail.size()));
  return true;
}

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// Whether the first bits of two addresses of one family are the same.
bool SameNetwork(const IpAddress& a, const IpAddress& b, int bits) {
  if (a.v4 != b.v4) return false;
  // Whole bytes first, then the top bits of one partial byte: 20 bits compare two bytes under FF
  // and the third under F0. With 0 bits every address of the same family matches. bits must not
  // exceed the family's length, which ParseServerLink ensures.
  for (size_t i = 0; bits > 0; ++i, bits -= 8) {
    const uint8_t mask = bits >= 8 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - bits));
    if ((a.bytes[i] & mask) != (b.bytes[i] & mask)) return false;
  }
  return true;
}

}  // namespace

std::optional<IpAddress> ParseIpAddress(std::string_view text) {
  IpAddress address;
  if (text.find(':') == std::string_view::npos) {
    if (!ParseV4(text, address.bytes.data())) return std::nullopt;
    address.v4 = true;
    return address;
  }
  text = text.substr(0, text.find('%'));
  if (!ParseV6(text, address.bytes)) return std::nullopt;
  static constexpr uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::equal(kMapped, kMapped + 12, address.bytes.begin())) {
    std::copy(address.bytes.begin() + 12, address.bytes.end(), address.bytes.begin());
    std::fill(address.bytes.begin() + 4, address.bytes.end(), 0);
    address.v4 = true;
  }
  return address;
}

std::optional<ServerLink> ParseServerLink(std::string_view word) {
  namespace ctl = platform::control;
  // The upper-cased copy serves only to recognise the prefix; the value is cut from the word
  // itself.
  const std::string upper = platform::UpperCase(word);
  ServerLink link;
  if (StartsWith(upper, ctl::kLinkPort)) {
    std::optional<uint32_t> port = Decimal(word.substr(ctl::kLinkPort.size()), 5);
    if (!port || *port < 1 || *port > 65535) return std::nullopt;
    link.kind = ServerLink::Kind::kPort;
    link.port = static_cast<int>(*port);
    return link;
  }
  if (!StartsWith(upper, ctl::kLinkFrom)) return std::nullopt;
  std::string_view rest = word.substr(ctl::kLinkFrom.size());
  const size_t slash = rest.find('/');
  std::optional<IpAddress> address = ParseIpAddress(rest.substr(0, slash));
  if (!address) return std::nullopt;
  const int length = address->v4 ? 32 : 128;
  int bits = length;
  if (slash != std::string_view::npos) {
    // A slash with nothing after it is refused, as Decimal takes no empty text; without a slash
    // the whole address must match.
    std::optional<uint32_t> n = Decimal(rest.substr(slash + 1), 3);
    if (!n || *n > static_cast<uint32_t>(length)) return std::nullopt;
    bits = static_cast<int>(*n);
  }
  link.kind = ServerLink::Kind::kFrom;
  link.address = *address;
  link.bits = bits;
  return link;
}

bool LinkTakes(const ServerLink& link, const platform::RloginCaller& connection) {
  if (link.kind == ServerLink::Kind::kPort) return connection.localPort == link.port;
  // A peer address that does not parse matches no network, not even one of 0 bits.
  std::optional<IpAddress> peer = ParseIpAddress(connection.peerAddress);
  return peer && SameNetwork(*peer, link.address, link.bits);
}

bool IsBbsTag(std::string_view text) {
  if (text.empty() || text.size() > kMaxTagLength) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

ServerUser SplitServerUser(std::string_view field) {
  ServerUser user;
  const size_t close = field.find(']');
  // The bracket must be the first character and must be closed; "[ABC" or " [ABC]Jo" is wholly a
  // name, and its caller untagged.
  if (!field.empty() && field[0] == '[' && close != std::string_view::npos) {
    user.tagged = true;
    // For "[abc]Jo Ann", close is 4, so three characters give the tag "ABC" and "Jo Ann" remains.
    // "[]Jo" is tagged with an empty tag, which CheckServerCaller refuses as not listed.
    user.tag = platform::UpperCase(field.substr(1, close - 1));
    field.remove_prefix(close + 1);
  }
  const size_t first = field.find_first_not_of(' ');
  if (first != std::string_view::npos) {
    user.name = std::string(field.substr(first, field.find_last_not_of(' ') - first + 1));
  }
  return user;
}

ServerRefusal CheckServerCaller(const ServerSettings& settings, const ServerUser& user,
                          const platform::RloginCaller& connection) {
  auto anyTakes = [&connection](const std::vector<ServerLink>& links) {
    return std::any_of(links.begin(), links.end(),
                       [&connection](const ServerLink& link) { return LinkTakes(link, connection); });
  };
  // A tagged caller is judged by the tag alone and never falls back to the untagged rules.
  if (user.tagged) {
    auto listed = std::find_if(settings.bbses.begin(), settings.bbses.end(),
                               [&user](const ServedBbs& bbs) { return bbs.tag == user.tag; });
    if (!IsBbsTag(user.tag) || listed == settings.bbses.end()) return ServerRefusal::kNotListed;
    // A listed BBS without links takes nobody, whereas an empty untaggedLinks means any link.
    if (!anyTakes(listed->links)) return ServerRefusal::kOtherLink;
  } else if (!settings.untaggedTaken) {
    return ServerRefusal::kNoTag;
  } else if (!settings.untaggedLinks.empty() && !anyTakes(settings.untaggedLinks)) {
    return ServerRefusal::kUntaggedLink;
  }
  if (user.name.empty()) return ServerRefusal::kNoName;
  // A name is a line of the player file and text on other callers' screens: CR, LF, ESC and
  // the rest would break the one and reach into the others.
  const bool control = std::any_of(user.name.begin(), user.name.end(), [](char c) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative and pass for
    // control characters.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  return control ? ServerRefusal::kBadName : ServerRefusal::kNone;
}

namespace {

// A tag as the caller sent it, for their screen and the log: printable ASCII as it is, any
// other byte as \xNN, and no more than 32 of the bytes sent.
std::string Shown(std::string_view tag) {
  constexpr size_t kMost = 32;
  std::string shown;
  for (unsigned char c : tag.substr(0, kMost)) {
    // The backslash is escaped as well, so a sent "\x1B" in plain letters cannot be mistaken for
    // an ESC byte, which is shown as \x1B.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      shown += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
    }
  }
  if (tag.size() > kMost) shown += "...";
  return shown;
}

}  // namespace

std::string RefusalText(ServerRefusal refusal, const ServerUser& user) {
  switch (refusal) {
    case ServerRefusal::kNone:
      return "";
    case ServerRefusal::kNotListed:
    case ServerRefusal::kOtherLink:
      return "This door server does not take callers of [" + Shown(user.tag) + "] on this link.";
    case ServerRefusal::kNoTag:
    case ServerRefusal::kUntaggedLink:
    case ServerRefusal::kNoName:
    case ServerRefusal::kBadName:
      break;
  }
  return "This door server takes callers of its BBSes only.";
}

std::string RefusalEvent(ServerRefusal refusal, const ServerUser& user,
                         const platform::RloginCaller& connection) {
  const char* why = "";
  switch (refusal) {
    case ServerRefusal::kNone:
      return "";
    case ServerRefusal::kNotListed:
      why = "not listed";
      break;
    case ServerRefusal::kOtherLink:
      why = "listed for another link";
      break;
    case ServerRefusal::kNoTag:
      why = "no tag";
      break;
    case ServerRefusal::kUntaggedLink:
      why = "no tag, and not on a link of UNTAGGED";
      break;
    case ServerRefusal::kNoName:
      why = "no name";
      break;
    case ServerRefusal::kBadName:
      why = "a control character in the name";
      break;
  }
  // Shown escapes the tag because the event is also written for tags that failed IsBbsTag and may
  // hold any byte.
  const std::string who = user.tagged ? "[" + Shown(user.tag) + "]" : "untagged caller";
  return "refused: " + who + " from " + connection.peerAddress + " to port " +
         std::to_string(connection.localPort) + ": " + why;
}

}  // namespace door
