#pragma once
// The exporter: the read loop and the HTTP endpoint, joined by a cache of the
// exposition text that is rebuilt only when a snapshot has changed.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "http_endpoint.h"
#include "http_limits.h"
#include "listen_address.h"
#include "module_poller.h"
#include "module_source.h"

namespace qlm {

struct ExporterConfig {
  ListenAddress listen{"127.0.0.1", 9610};
  std::chrono::milliseconds interval{1000};
  std::vector<ModuleSource> modules;
  HttpLimits limits;
  LineSink log;  // from the read loop's thread
};

class Exporter {
 public:
  explicit Exporter(ExporterConfig config);
  ~Exporter();
  Exporter(const Exporter&) = delete;
  Exporter& operator=(const Exporter&) = delete;

  // Binds the listen address, then starts the read loop and the HTTP
  // server; false with `error` when the address cannot be bound.
  bool start(std::string& error);
  // The bound port (the one chosen when the address asked for port 0).
  int port() const { return endpoint_.port(); }
  // The bound address can be reached from other machines.
  bool open_to_network() const { return endpoint_.open_to_network(); }
  // Stops serving and reading; harmless twice.
  void stop();

  // What /metrics answers now.
  std::shared_ptr<const std::string> metrics();

 private:
  ExporterConfig config_;
  ModulePoller poller_;
  HttpEndpoint endpoint_;

  std::mutex cache_mutex_;
  std::shared_ptr<const std::string> cache_;
  uint64_t cache_generation_ = 0;
};

}  // namespace qlm
