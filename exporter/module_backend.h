#pragma once
// The one place that turns a --module argument into the adapter link the
// module is read through: a simulated module answering at the given address,
// or the Linux i2c-dev backend on the given bus.
#include <chrono>
#include <optional>
#include <iosfwd>
#include <string>
#include <vector>

#include "module_source.h"
#include "bench_json.h"
#include "module_address.h"
#include "text_output.h"

namespace qlm {

struct ModuleBackendSettings {
  TextOutput* trace = nullptr;  // every adapter call, when set; outlives the links
  std::chrono::microseconds simulate_delay{0};  // wall time of each simulated module's transfer
  // What each simulated module starts on, once (--simulate-scenario); empty: as it is.
  std::optional<Scenario> scenario;
  std::string sysfs_root = "/sys";
  std::string dev_root = "/dev";
};

LinkFactory make_module_link(const ModuleAddress& module, const ModuleBackendSettings& settings);

// The sources of the given modules: labels, link keys (one per bus, one per
// simulated module) and factories.
std::vector<ModuleSource> module_sources(const std::vector<ModuleAddress>& modules,
                                         const ModuleBackendSettings& settings);

}  // namespace qlm
