#pragma once
// The exporter's HTTP side: GET or HEAD /metrics answers the exposition text,
// GET / a short page that links to it, any other path 404, any other method
// 405. Nothing a request says can write the chip or change anything.
// libmicrohttpd serves every connection from a few event loops (epoll on
// Linux) within the bounds of HttpLimits, so that clients that stay idle or
// send a byte at a time cannot keep complete requests from being answered.
#include <functional>
#include <memory>
#include <string>

#include "http_limits.h"

struct MHD_Daemon;

namespace qlm {

class HttpEndpoint {
 public:
  // The text /metrics answers now; called on the server's threads, never
  // blocking on the bus.
  using MetricsSource = std::function<std::shared_ptr<const std::string>()>;

  HttpEndpoint(HttpLimits limits, MetricsSource metrics);
  ~HttpEndpoint();
  HttpEndpoint(const HttpEndpoint&) = delete;
  HttpEndpoint& operator=(const HttpEndpoint&) = delete;

  // Binds host:port (a name or a numeric address; port 0 takes any free
  // one); false with `error` when it cannot.
  bool bind(const std::string& host, int port, std::string& error);
  int port() const { return port_; }
  // Whether the bound address can be reached from other machines (it is not
  // a loopback address).
  bool open_to_network() const { return open_to_network_; }
  // Starts serving on the bound address; false with `error` when the server
  // cannot start.
  bool start(std::string& error);
  // Closes every connection and ends the server's threads; harmless twice.
  void stop();

 private:
  struct Handlers;
  std::unique_ptr<Handlers> handlers_;
  HttpLimits limits_;
  int listen_socket_ = -1;  // until start() hands it to the server
  MHD_Daemon* daemon_ = nullptr;
  int port_ = 0;
  bool open_to_network_ = false;
};

inline constexpr const char* kIndexPage =
    "<!DOCTYPE html>\n"
    "<html><head><meta charset=\"utf-8\"><title>QLM6610 exporter</title></head>\n"
    "<body><h1>QLM6610 exporter</h1>\n"
    "<p>Readings of the QLM6610 modules for Prometheus: <a href=\"/metrics\">/metrics</a></p>\n"
    "</body></html>\n";

}  // namespace qlm
