#include "module_backend.h"

#include <ostream>

#include "backend_choice.h"
#include "simulated_module.h"
#include "tracing_adapter.h"

namespace qlm {

LinkFactory make_module_link(const ModuleSpec& spec, const ModuleBackendSettings& settings) {
  if (spec.simulated) {
    const int address = spec.address;
    std::ostream* trace = settings.trace;
    return [address, trace](std::ostream&) -> std::unique_ptr<AdapterControl> {
      SimulatedModuleOptions options;
      options.chip_address = static_cast<uint8_t>(address);
      // sim:1 is the module of --simulate; the others get noise of their own.
      options.seed = static_cast<uint64_t>(address);
      std::unique_ptr<AdapterControl> control = std::make_unique<SimulatedModule>(options);
      if (trace) return std::make_unique<TracingAdapter>(std::move(control), *trace);
      return control;
    };
  }
  const std::string bus = spec.bus;
  return [bus, settings](std::ostream& messages) {
    BackendOptions options;
    options.backend = Backend::kLinuxI2c;
    options.linux_i2c.sysfs_root = settings.sysfs_root;
    options.linux_i2c.dev_root = settings.dev_root;
    options.linux_i2c.bus = bus;
    options.linux_i2c.messages = &messages;
    // A bus that is not there (yet) leaves the module down, retried each
    // cycle; the reason goes with the first report.
    std::string error;
    if (!resolve_bus(options.linux_i2c, error)) messages << error << '\n';
    options.trace = settings.trace;
    return make_adapter_factory(options)();
  };
}

std::vector<ModuleSource> module_sources(const std::vector<ModuleSpec>& specs,
                                         const ModuleBackendSettings& settings) {
  std::vector<ModuleSource> sources;
  for (const ModuleSpec& spec : specs) {
    ModuleSource source;
    source.bus = spec.bus_label();
    source.address = spec.address;
    // Each simulated module is an adapter of its own; the chips of one bus
    // share its link, as its node can be opened only once.
    source.link_key = spec.simulated ? spec.text() : "bus:" + spec.bus;
    source.make_link = make_module_link(spec, settings);
    sources.push_back(std::move(source));
  }
  return sources;
}

}  // namespace qlm
