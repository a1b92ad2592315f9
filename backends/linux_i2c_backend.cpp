// The kernel's I2C adapters through i2c-dev: the system's backend of real
// bridges on Linux, chosen by naming none other.
#include <algorithm>

#include "registered_backends.h"
#include "linux_i2c_enumeration.h"

namespace qlm {

namespace {

// Opening and listing both start from this copy, so the same --bus reaches resolve_bus either way.
LinuxI2cSettings settings_of(const BackendOptions& options) {
  LinuxI2cSettings settings = options.linux_i2c;
  settings.bus = options.bus;
  settings.notices = options.notices;
  return settings;
}

BackendChoice choose(const BackendOptions& options) {
  LinuxI2cSettings settings = settings_of(options);
  std::string error;
  // Checked before the factory exists, so an unusable --bus comes back as an error line. The
  // lambda then copies the settings as resolve_bus left them and does not depend on the life of
  // the options.
  if (!resolve_bus(settings, error)) return {{}, error};
  return {[settings] { return make_linux_i2c_adapter(settings); }, {}};
}

AdapterList list(const BackendOptions& options, bool every_bus) {
  LinuxI2cSettings settings = settings_of(options);
  // Listing answers through its result alone; the user's notice sink hears nothing of it.
  settings.notices = {};
  std::string error;
  if (!resolve_bus(settings, error)) return {{}, error};
  std::vector<I2cBus> buses = list_i2c_buses(settings.sysfs_root, settings.dev_root);
  // A named bus wins over every_bus and skips the bridge filter, so a named bus that is no bridge
  // is still listed.
  if (!settings.bus.empty())
    buses = buses_matching(buses, settings.bus);
  else if (!every_bus)
    std::erase_if(buses, [](const I2cBus& b) { return !b.bridge(); });  // what opening takes
  AdapterList found;
  for (const I2cBus& b : buses) found.adapters.push_back({b.name, b.node, b.adapter, b.usb});
  return found;
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference.
const BackendEntry& linux_i2c_backend() {
  static const BackendEntry entry{
      .name = "i2c-dev",
      .choose = choose,
      .list = list,
      .list_label = [](const OfferedAdapter& a) { return a.node + (a.usb ? " (USB)" : " (not USB)"); },
      .none_found = "no USB I2C bridge found; --all lists every I2C bus",
      .none_found_on_any_bus = "no I2C buses in /sys/class/i2c-dev: is the i2c-dev module loaded? "
                               "('sudo modprobe i2c-dev')",
  };
  return entry;
}

}  // namespace qlm
