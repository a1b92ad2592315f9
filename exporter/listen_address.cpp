/*
 * Splits the text at its last colon, checks host and port separately, and returns an address only
 * if both pass; otherwise error names the text and the reason.
 */
#include "listen_address.h"

#include <charconv>

namespace qlm {

std::optional<ListenAddress> parse_listen_address(std::string_view text, std::string& error) {
  const std::string quoted = "\"" + std::string(text) + "\"";
  // The last colon, since an IPv6 host has its own: "[::1]:9610" gives "[::1]" and "9610".
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    error = "listen address " + quoted + " is not HOST:PORT";
    return std::nullopt;
  }
  ListenAddress address;
  std::string_view host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    // The brackets are only notation; the stored host is the bare "::1".
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    error = "listen address " + quoted + ": an IPv6 host goes in brackets, as in [::1]:9610";
    return std::nullopt;
  }
  if (host.empty()) {
    error = "listen address " + quoted + " has no host";
    return std::nullopt;
  }
  address.host = std::string(host);
  const std::string_view port = text.substr(colon + 1);
  const char* end = port.data() + port.size();
  const auto [ptr, ec] = std::from_chars(port.data(), end, address.port);
  // Comparing ptr with end rejects trailing characters, as in "96x"; 70000 parses but fails the
  // range check.
  if (port.empty() || ec != std::errc() || ptr != end || address.port < 0 || address.port > 65535) {
    error = "listen address " + quoted + ": the port must be a number from 0 to 65535";
    return std::nullopt;
  }
  return address;
}

}  // namespace qlm
