#include "module_backend.h"

#include <ostream>

#include "registered_backends.h"

namespace qlm {

LinkFactory make_module_link(const ModuleAddress& module, const ModuleBackendSettings& settings) {
  BackendOptions options;
  options.trace = settings.trace;
  if (module.simulated) {
    options.backend = &simulated_backend();
    options.simulated.chip_address = static_cast<uint8_t>(module.address);
    // sim:1 is the module of --simulate; the others are modules (and state
    // files) of their own, with noise of their own.
    options.simulated.seed = static_cast<uint64_t>(module.address);
    options.simulated_transfer_time = settings.simulate_delay;
    // Each module its own: every one starts on the scenario once.
    if (settings.scenario) options.simulated.scenario = std::make_shared<std::optional<Scenario>>(settings.scenario);
  } else {
    options.backend = &linux_i2c_backend();
    options.linux_i2c.sysfs_root = settings.sysfs_root;
    options.linux_i2c.dev_root = settings.dev_root;
    options.bus = module.bus;
  }
  return [options](std::ostream& messages) {
    BackendOptions told = options;
    // `messages` belongs to the module's link and outlives its control.
    told.notices = [&messages](const AdapterNotice& notice) { messages << notice.text << '\n'; };
    // A bus that is not there (yet) leaves the module down, retried each
    // cycle; the reason goes with the first report.
    BackendChoice chosen = choose_backend(std::move(told));
    if (!chosen.factory) {
      messages << chosen.error << '\n';
      return std::unique_ptr<AdapterControl>();
    }
    return chosen.factory();
  };
}

std::vector<ModuleSource> module_sources(const std::vector<ModuleAddress>& modules,
                                         const ModuleBackendSettings& settings) {
  std::vector<ModuleSource> sources;
  for (const ModuleAddress& module : modules) {
    ModuleSource source;
    source.bus = module.bus_label();
    source.address = module.address;
    // Each simulated module is an adapter of its own; the chips of one bus
    // share its link, as its node can be opened only once.
    source.link_key = module.simulated ? module.text() : "bus:" + module.bus;
    source.make_link = make_module_link(module, settings);
    sources.push_back(std::move(source));
  }
  return sources;
}

}  // namespace qlm
