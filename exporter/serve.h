#pragma once
// `qlm6610 serve`: the Prometheus exporter as a command. Reads the modules
// until SIGTERM, SIGINT or SIGHUP, serving their readings over HTTP.
#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "text_output.h"
#include <vector>

#include "exporter.h"
#include "bench_json.h"
#include "module_address.h"

namespace qlm {

inline constexpr int kDefaultIntervalMs = 1000;
inline constexpr int kMinIntervalMs = 10;
inline constexpr int kMaxIntervalMs = 3600 * 1000;

struct ServeOptions {
  std::string listen = std::string(kDefaultListen);  // --listen
  std::vector<std::string> modules;                  // --module, in order
  int interval_ms = kDefaultIntervalMs;              // --interval
  // The tool's global options.
  bool simulate = false;          // --simulate: sim:ADDRESS modules, and the default module
  std::string bus;                // --bus: the default module's bus
  std::optional<int> address;     // --address: the default module's address (else 1)
  TextOutput* trace = nullptr;  // --trace: every adapter call; outlives the run
  std::chrono::microseconds simulate_delay{0};  // --simulate-delay: per transfer of sim: modules
  std::optional<Scenario> scenario;             // --simulate-scenario: what sim: modules start on
  std::string sysfs_root = "/sys", dev_root = "/dev";
};

// The modules the options name: --module in order, or without one the
// default module (the simulated module with --simulate, else the bus of
// --bus or the first free bridge, at --address or 1). Fails on a bad module,
// the same module named twice or an interval out of range.
std::optional<ExporterConfig> make_exporter_config(const ServeOptions& options, std::string& error);

// Runs the exporter until SIGTERM, SIGINT or SIGHUP. Exit status 0 after a
// signal, one that the handlers of termination_signals.h took before the
// call too (it then never listens); 2 for bad options (one line on `err`); 1
// when the address cannot be listened on or the server cannot start. The log
// goes to `err`, line by line; an address other machines can reach is said
// once. Every line on `err` begins with `prefix`, the program's and
// command's name.
int run_serve(const ServeOptions& options, std::ostream& err, std::string_view prefix);

}  // namespace qlm
