// Bindings of a COM port's line, from the sysop's text.
#include "platform/line/binding.h"

#include <cctype>
#include <vector>

namespace platform {

namespace {

bool AllOf(std::string_view text, bool (*ok)(char)) {
  if (text.empty()) return false;
  for (char c : text)
    if (!ok(c)) return false;
  return true;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A host name or an IPv4 literal: letters, digits, hyphens and dots.
bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

// Inside the brackets of an IPv6 literal: hexadecimal digits, colons, an IPv4 tail's dots, and
// a "%" zone such as %lo.
bool IsIpv6Char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '.' || c == '%';
}

// A decimal number of at most digits digits, or -1.
int Number(std::string_view text, size_t digits) {
  if (text.size() > digits || !AllOf(text, IsDigit)) return -1;
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

// HOST:PORT, the port from lowest to 65535.
bool ParseHostPort(std::string_view text, int lowest, Binding& binding) {
  size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view host = text.substr(0, colon);
  int port = Number(text.substr(colon + 1), 5);
  if (port < lowest || port > 65535) return false;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    if (!AllOf(host, IsIpv6Char) || host.find(':') == std::string_view::npos) return false;
  } else if (!AllOf(host, IsNameChar)) {
    return false;
  }
  binding.host = std::string(host);
  binding.port = port;
  return true;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// The part before the options: the kind and its arguments.
bool ParseKind(std::string_view text, Binding& binding) {
  using Kind = Binding::Kind;
  size_t colon = text.find(':');
  std::string_view kind = text.substr(0, colon);
  std::string_view rest = colon == std::string_view::npos ? "" : text.substr(colon + 1);
  bool hasRest = colon != std::string_view::npos;
  if (kind == "stdio" && !hasRest) {
    binding.kind = Kind::kStdio;
  } else if (kind == "none" && !hasRest) {
    binding.kind = Kind::kNone;
  } else if (kind == "fd" && hasRest) {
    binding.kind = Kind::kFd;
    binding.fd = Number(rest, 7);
    if (binding.fd < 0) return false;
  } else if (kind == "tcp" && hasRest) {
    binding.kind = Kind::kTcp;
    return ParseHostPort(rest, 1, binding);
  } else if (kind == "listen" && hasRest) {
    binding.kind = Kind::kListen;
    binding.telnet = true;  // a trial caller comes with a telnet client
    return ParseHostPort(rest, 0, binding);
  } else if (kind == "rlogin") {
    binding.rlogin = true;
    if (!hasRest) {
      binding.kind = Kind::kStdio;
      return true;
    }
    binding.kind = Kind::kListen;
    return ParseHostPort(rest, 0, binding);
  } else if (kind == "tty" && !rest.empty()) {
    binding.kind = Kind::kTty;
    binding.path = std::string(rest);
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::optional<Binding> ParseBinding(std::string_view text) {
  std::vector<std::string_view> parts = Split(text, ',');
  Binding binding;
  if (!ParseKind(parts[0], binding)) return std::nullopt;
  bool telnetSaid = false, notelnetSaid = false;
  for (size_t i = 1; i < parts.size(); ++i) {
    if (parts[i] == "telnet") {
      telnetSaid = true;
      binding.telnet = true;
    } else if (parts[i] == "notelnet") {
      notelnetSaid = true;
      binding.telnet = false;
    } else if (parts[i] == "utf8") {
      binding.utf8 = true;
    } else if (parts[i] == "cp437") {
      binding.cp437 = true;
    } else {
      return std::nullopt;
    }
  }
  // Options that contradict each other, and options for a line that is not there, are refused
  // rather than one of them quietly winning.
  if (telnetSaid && notelnetSaid) return std::nullopt;
  if (binding.rlogin && (telnetSaid || notelnetSaid)) return std::nullopt;
  if (binding.utf8 && binding.cp437) return std::nullopt;
  if (binding.kind == Binding::Kind::kNone && parts.size() > 1) return std::nullopt;
  return binding;
}

std::string HostAndPort(const std::string& host, int port) {
  bool ipv6 = host.find(':') != std::string::npos;
  return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

namespace {

// The kind and its arguments, as the sysop writes them.
std::string KindText(const Binding& binding) {
  using Kind = Binding::Kind;
  if (binding.rlogin) {
    return binding.kind == Kind::kListen ? "rlogin:" + HostAndPort(binding.host, binding.port)
                                         : "rlogin";
  }
  switch (binding.kind) {
    case Kind::kStdio: return "stdio";
    case Kind::kNone: return "none";
    case Kind::kFd: return "fd:" + std::to_string(binding.fd);
    case Kind::kTcp: return "tcp:" + HostAndPort(binding.host, binding.port);
    case Kind::kListen: return "listen:" + HostAndPort(binding.host, binding.port);
    case Kind::kTty: return "tty:" + binding.path;
  }
  return "";
}

}  // namespace

std::string BindingText(const Binding& binding) {
  using Kind = Binding::Kind;
  std::string text = KindText(binding);
  if (binding.kind == Kind::kNone) return text;
  // A listening line speaks telnet unless told not to; the others only when told to; an rlogin
  // line never.
  if (binding.rlogin) {
    // no telnet option
  } else if (binding.kind == Kind::kListen) {
    if (!binding.telnet) text += ",notelnet";
  } else if (binding.telnet) {
    text += ",telnet";
  }
  if (binding.utf8) text += ",utf8";
  if (binding.cp437) text += ",cp437";
  return text;
}

std::string NotABindingText(std::string_view source, std::string_view text) {
  return std::string(source) + ": \"" + std::string(text) +
         "\" is not a binding (stdio, fd:N, tcp:HOST:PORT, listen:HOST:PORT, tty:PATH, rlogin, "
         "rlogin:HOST:PORT, none)";
}

}  // namespace platform
