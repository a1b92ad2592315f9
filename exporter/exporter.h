#pragma once
// The exporter: the read loop and the HTTP endpoint, joined by a cache of the
// exposition text that is rebuilt only when a snapshot has changed.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
  // workers; false with `error` when the address cannot be bound.
  bool start(std::string& error);
  // The bound port (the one chosen when the address asked for port 0).
  int port() const { return endpoint_.port(); }
  // Stops serving and reading; harmless twice.
  void stop();
  // The HTTP listener ended without being asked to.
  bool listener_failed() const { return listener_failed_.load(); }

  // What /metrics answers now.
  std::shared_ptr<const std::string> metrics();

 private:
  ExporterConfig config_;
  ModulePoller poller_;
  HttpEndpoint endpoint_;
  std::thread http_thread_;
  std::atomic<bool> listener_failed_{false};

  std::mutex cache_mutex_;
  std::shared_ptr<const std::string> cache_;
  uint64_t cache_generation_ = 0;
};

}  // namespace qlm
