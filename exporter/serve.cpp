#include "serve.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <ostream>

#include "module_backend.h"

namespace qlm {

namespace {

constexpr const char* kPrefix = "qlm6610 serve: ";

// How often the waiting thread looks whether the listener is still alive.
constexpr long kWatchNanoseconds = 500L * 1000 * 1000;

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

// Stop signals are blocked in the caller's thread before any other thread
// starts (they inherit the mask), taken with sigtimedwait, and the mask put
// back when done, with any signal that came meanwhile consumed.
class BlockedSignals {
 public:
  BlockedSignals() : set_(stop_signals()) { pthread_sigmask(SIG_BLOCK, &set_, &previous_); }
  ~BlockedSignals() {
    const timespec now{0, 0};
    while (sigtimedwait(&set_, nullptr, &now) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  // The signal taken, or 0 after `nanoseconds` without one.
  int wait(long nanoseconds) {
    const timespec timeout{0, nanoseconds};
    const int sig = sigtimedwait(&set_, nullptr, &timeout);
    return sig > 0 ? sig : 0;
  }

 private:
  sigset_t set_;
  sigset_t previous_;
};

}  // namespace

std::optional<ExporterConfig> make_exporter_config(const ServeOptions& options,
                                                   std::string& error) {
  ExporterConfig config;
  const auto listen = parse_listen_address(options.listen, error);
  if (!listen) return std::nullopt;
  config.listen = *listen;
  if (options.interval_ms < kMinIntervalMs || options.interval_ms > kMaxIntervalMs) {
    error = "the interval must be from " + std::to_string(kMinIntervalMs) + " to " +
            std::to_string(kMaxIntervalMs) + " ms";
    return std::nullopt;
  }
  config.interval = std::chrono::milliseconds(options.interval_ms);

  std::vector<ModuleAddress> modules;
  for (const std::string& text : options.modules) {
    const auto module = parse_module_address(text, options.simulate, error);
    if (!module) return std::nullopt;
    if (std::find(modules.begin(), modules.end(), *module) != modules.end()) {
      error = "module \"" + text + "\" is named twice";
      return std::nullopt;
    }
    modules.push_back(*module);
  }
  if (modules.empty()) {
    ModuleAddress module;
    module.simulated = options.simulate;
    module.bus = options.simulate ? std::string() : options.bus;
    module.address = options.address.value_or(1);
    modules.push_back(module);
  }

  ModuleBackendSettings backend;
  backend.trace = options.trace;
  backend.simulate_delay = options.simulate_delay;
  backend.sysfs_root = options.sysfs_root;
  backend.dev_root = options.dev_root;
  config.modules = module_sources(modules, backend);
  return config;
}

int run_serve(const ServeOptions& options, std::ostream& err) {
  std::string error;
  std::optional<ExporterConfig> config = make_exporter_config(options, error);
  if (!config) {
    err << kPrefix << error << std::endl;
    return 2;
  }
  auto log_mutex = std::make_shared<std::mutex>();
  config->log = [&err, log_mutex](const std::string& line) {
    std::lock_guard lock(*log_mutex);
    err << kPrefix << line << std::endl;
  };
  const LineSink log = config->log;
  const std::size_t module_count = config->modules.size();
  const std::string host = config->listen.host;
  const auto interval = config->interval;

  BlockedSignals signals;
  // A client that goes away mid-response must not end the program; the
  // sockets are written with MSG_NOSIGNAL, this covers anything else.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);

  Exporter exporter(std::move(*config));
  if (!exporter.start(error)) {
    log(error);
    return 1;
  }
  log("listening on http://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) +
      ":" + std::to_string(exporter.port()) + "/metrics, reading " + std::to_string(module_count) +
      (module_count == 1 ? " module" : " modules") + " every " + std::to_string(interval.count()) +
      " ms");
  int status = 0;
  for (;;) {
    if (signals.wait(kWatchNanoseconds) != 0) break;
    if (exporter.listener_failed()) {
      log("the HTTP listener stopped");
      status = 1;
      break;
    }
  }
  exporter.stop();
  return status;
}

}  // namespace qlm
