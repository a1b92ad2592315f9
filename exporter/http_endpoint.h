#pragma once
// The exporter's HTTP side: GET or HEAD /metrics answers the exposition text,
// GET / a short page that links to it, any other path 404, any other method
// 405. Nothing a request says can write the chip or change anything. A fixed
// pool of workers serves the connections within the bounds of HttpLimits.
#include <functional>
#include <memory>
#include <string>

#include "http_limits.h"

namespace qlm {

class HttpEndpoint {
 public:
  // The text /metrics answers now; called on the workers, never blocking on the bus.
  using MetricsSource = std::function<std::shared_ptr<const std::string>()>;

  HttpEndpoint(HttpLimits limits, MetricsSource metrics);
  ~HttpEndpoint();
  HttpEndpoint(const HttpEndpoint&) = delete;
  HttpEndpoint& operator=(const HttpEndpoint&) = delete;

  // Binds host:port, port 0 taking any free one; false with `error` when it cannot.
  bool bind(const std::string& host, int port, std::string& error);
  int port() const { return port_; }
  // Serves on the caller's thread until stop(); false when the listener
  // ended on its own.
  bool run();
  // From any thread; run() returns once the workers are done.
  void stop();

 private:
  class Server;
  std::unique_ptr<Server> server_;
  int port_ = 0;
};

inline constexpr const char* kIndexPage =
    "<!DOCTYPE html>\n"
    "<html><head><meta charset=\"utf-8\"><title>QLM6610 exporter</title></head>\n"
    "<body><h1>QLM6610 exporter</h1>\n"
    "<p>Readings of the QLM6610 modules for Prometheus: <a href=\"/metrics\">/metrics</a></p>\n"
    "</body></html>\n";

}  // namespace qlm
