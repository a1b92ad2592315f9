/*
 * Builds simulated modules with a fixed seed and a clock of two values, 0 at the first look and
 * kSettledMs from then on. The poller's sources and the direct reading use the same options, so
 * their results can be compared.
 */
#include "frozen_sim.h"

#include <string>

#include "read_sequence.h"

namespace qlm::test {

SimulatedModuleOptions frozen_options(int address) {
  SimulatedModuleOptions options;
  options.chip_address = static_cast<uint8_t>(address);
  options.seed = static_cast<uint64_t>(address);
  // Shared ownership lets copies of the clock function see one flag, so only the first look
  // through any of them gives 0.
  auto looked = std::make_shared<bool>(false);
  options.clock_ms = [looked]() -> uint64_t {
    if (!*looked) {
      *looked = true;
      return 0;
    }
    return kSettledMs;
  };
  return options;
}

std::unique_ptr<SimulatedModule> frozen_module(int address) {
  auto module = std::make_unique<SimulatedModule>(frozen_options(address));
  module->OpenDeviceByName(SimulatedModule::kAdapterName);
  return module;
}

ModuleSource frozen_source(int address) {
  ModuleSource source;
  source.bus = "sim";
  source.address = address;
  source.link_key = "sim:" + std::to_string(address);
  source.make_link = [address](std::ostream&) -> std::unique_ptr<AdapterControl> {
    // Each link gets fresh options, and with them a clock that starts at 0 again.
    return std::make_unique<SimulatedModule>(frozen_options(address));
  };
  return source;
}

std::vector<ModuleSource> frozen_sources(const std::vector<int>& addresses) {
  std::vector<ModuleSource> sources;
  for (int a : addresses) sources.push_back(frozen_source(a));
  return sources;
}

Reading direct_reading(int address) {
  auto module = frozen_module(address);
  // The 7-bit address goes one bit up: 5 becomes 10.
  return read_chip(*module, static_cast<int16_t>(address * 2));
}

}  // namespace qlm::test
