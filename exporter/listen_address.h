#pragma once
// The --listen address: HOST:PORT, an IPv6 host in brackets ("[::1]:9610").
#include <optional>
#include <string>
#include <string_view>

namespace qlm {

inline constexpr std::string_view kDefaultListen = "127.0.0.1:9610";

struct ListenAddress {
  std::string host;
  int port = 0;  // 0: any free port
};

std::optional<ListenAddress> parse_listen_address(std::string_view text, std::string& error);

}  // namespace qlm
