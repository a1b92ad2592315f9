/*
 * Converts between a module argument and its parts, and gives the texts that name the module. A
 * simulated module is kept as a flag with an empty bus, so both text functions test the flag
 * before they read an empty bus as "none named".
 */
#include "module_address.h"

#include "chip.h"
#include "chip_address.h"

namespace qlm {

std::string ModuleAddress::bus_label() const {
  if (simulated) return std::string(kSimulatedBus);
  return bus.empty() ? std::string(kFirstFreeBus) : bus;
}

std::string ModuleAddress::text() const {
  return (simulated     ? std::string(kSimulatedBus)
          : bus.empty() ? "first free bridge"
                        : bus) +
         ":" + std::to_string(address);
}

std::optional<ModuleAddress> parse_module_address(std::string_view text, bool simulate,
                                            std::string& error) {
  const std::string quoted = "\"" + std::string(text) + "\"";
  const auto colon = text.rfind(':');
  // ":5" is refused here, so an empty bus never comes from a parsed argument and keeps its meaning
  // of the first free bridge.
  if (colon == std::string_view::npos || colon == 0) {
    error = "module " + quoted + " is not BUS:ADDRESS";
    return std::nullopt;
  }
  ModuleAddress module;
  // "/dev/i2c-3:5" gives the bus "/dev/i2c-3" and the address text "5".
  module.bus = std::string(text.substr(0, colon));
  const auto address = parse_chip_address(text.substr(colon + 1));
  if (!address) {
    error = "module " + quoted + ": the address must be a number from " +
            std::to_string(kFirstAddress) + " to " + std::to_string(kLastAddress);
    return std::nullopt;
  }
  module.address = *address;
  if (module.bus == kSimulatedBus) {
    if (!simulate) {
      error = "module " + quoted + ": a simulated module needs --simulate";
      return std::nullopt;
    }
    module.simulated = true;
    module.bus.clear();
  }
  return module;
}

}  // namespace qlm
