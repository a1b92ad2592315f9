/*
 * Checks the command's options, turns them into an exporter configuration and runs the exporter
 * until a termination signal arrives. make_exporter_config does the checking and opens no bus;
 * run_serve adds the log, takes over the signals, starts the exporter and then only waits. The
 * signals object must exist before the exporter starts, and whatever is needed from the
 * configuration is copied out before the exporter takes it.
 */
#include "serve.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <ostream>

#include "module_backend.h"
#include "printable_text.h"
#include "termination_signals.h"

namespace qlm {

namespace {

// The longest a wait for a signal lasts before it is begun again.
constexpr std::chrono::milliseconds kWatchInterval{500};

}  // namespace

// Stops at the first problem, with the reason in error and no configuration returned. The log sink
// is left unset for the caller to fill in.
std::optional<ExporterConfig> make_exporter_config(const ServeOptions& options,
                                                   std::string& error) {
  ExporterConfig config;
  const auto listen = parse_listen_address(options.listen, error);
  if (!listen) return std::nullopt;
  config.listen = *listen;
  // Both limits are themselves allowed: 10 and 3600000 ms pass, 9 ms does not.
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
    // Compares the parsed addresses, not the texts: simulated flag, bus and address must all
    // match, so sim:1 and sim:2 can stand together.
    if (std::find(modules.begin(), modules.end(), *module) != modules.end()) {
      error = "module \"" + text + "\" is named twice";
      return std::nullopt;
    }
    modules.push_back(*module);
  }
  // The global bus and address options count only here; once a module is named, they are not used.
  // An empty bus without simulation means the first free bridge.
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
  backend.scenario = options.scenario;
  backend.sysfs_root = options.sysfs_root;
  backend.dev_root = options.dev_root;
  // The link factories copy the settings they need, so the local backend may go away. The trace
  // pointer is copied as a pointer, and its target must outlive the links.
  config.modules = module_sources(modules, backend);
  return config;
}

int run_serve(const ServeOptions& options, std::ostream& err, std::string_view prefix) {
  std::string error;
  std::optional<ExporterConfig> config = make_exporter_config(options, error);
  if (!config) {
    err << prefix << printable_text(error) << std::endl;
    return 2;
  }
  // Shared because std::function copies its lambda: every copy of the sink must lock the same
  // mutex, or lines from different threads could mix.
  auto log_mutex = std::make_shared<std::mutex>();
  config->log = [&err, log_mutex, prefix = std::string(prefix)](const std::string& line) {
    std::lock_guard lock(*log_mutex);
    err << prefix << line << std::endl;
  };
  // Copies taken now, because the configuration is moved into the exporter below and must not be
  // read after that.
  const LineSink log = config->log;
  const std::size_t module_count = config->modules.size();
  const std::string host = config->listen.host;
  const auto interval = config->interval;

  BlockedTerminationSignals signals;
  // One that came before (while the tool handed over, or the modules were
  // named) stops the exporter before it listens.
  if (signals.wait(std::chrono::nanoseconds(0)) != 0) return 0;
  // A client that goes away mid-response must not end the program; the
  // sockets are written with MSG_NOSIGNAL, this covers anything else.
  ignore_broken_pipe();

  Exporter exporter(std::move(*config));
  if (!exporter.start(error)) {
    log(error);
    return 1;
  }
  log("listening on http://" +
      printable_text(host.find(':') != std::string::npos ? "[" + host + "]" : host) +
      ":" + std::to_string(exporter.port()) + "/metrics, reading " + std::to_string(module_count) +
      (module_count == 1 ? " module" : " modules") + " every " + std::to_string(interval.count()) +
      " ms");
  if (exporter.open_to_network())
    log("the readings are now open to the network: " + printable_text(host) +
        " is not a loopback address (--listen 127.0.0.1:PORT keeps them on this machine)");
  // A result of 0 means the wait ran out without a signal, so it begins again; any other value
  // ends the loop.
  while (signals.wait(kWatchInterval) == 0) {
  }
  exporter.stop();
  return 0;
}

}  // namespace qlm
