/*
 * Turns backend options into a factory for adapter controls, and lists the adapters a backend
 * offers. A bus or bridge is resolved before the factory is built, so a refusal comes back as an
 * error with no factory. The factory keeps its own copies of the settings and makes a new control
 * per call, wrapped in an observer when a trace is set.
 */
#include "backend_factory.h"

#include "bridge_timing.h"
#include "call_trace.h"
#include "linux_i2c_enumeration.h"
#include "observing_adapter.h"

namespace qlm {

namespace {

// The chosen backend's control, made each time the host asks for one.
using ControlMaker = std::function<std::unique_ptr<AdapterControl>()>;

// On success the result is in `make` and the returned choice is empty, factory included; callers
// must therefore test the error, not the factory.
BackendChoice linux_i2c_backend(const BackendOptions& options, ControlMaker& make) {
  LinuxI2cSettings settings = options.linux_i2c;
  settings.notices = options.notices;
  std::string error;
  if (!resolve_bus(settings, error)) return {{}, error};
  make = [settings] { return make_linux_i2c_adapter(settings); };
  return {};
}

AdapterList linux_i2c_buses(const BackendOptions& options, bool every_bus) {
  LinuxI2cSettings settings = options.linux_i2c;
  std::string error;
  if (!resolve_bus(settings, error)) return {{}, error};
  std::vector<I2cBus> buses = list_i2c_buses(settings.sysfs_root, settings.dev_root);
  if (!settings.bus.empty())
    buses = buses_matching(buses, settings.bus);
  else if (!every_bus)
    std::erase_if(buses, [](const I2cBus& b) { return !b.bridge(); });  // what opening takes
  AdapterList list;
  for (const I2cBus& b : buses) list.adapters.push_back({b.name, b.node, b.adapter, b.usb});
  return list;
}

}  // namespace

BackendChoice choose_backend(BackendOptions options) {
  ControlMaker make;
  switch (options.backend) {
    case Backend::kSimulated: {
      SimulatedModuleOptions settings = options.simulated;
      settings.notices = options.notices;
      // Captured by value because `options` is gone once choose_backend returns, while the factory
      // lives on.
      make = [settings, per_transfer = options.simulated_transfer_time] {
        return with_bridge_timing(make_simulated_module(settings), per_transfer);
      };
      break;
    }
    case Backend::kHid: {
      HidSettings settings = options.hid;
      settings.notices = options.notices;
      // Resolved before the capture below, so the lambda copies the settings as resolve_bridge
      // leaves them.
      if (std::string error; !resolve_bridge(settings, error)) return {{}, error};
      make = [settings] { return make_hid_adapter(settings); };
      break;
    }
    case Backend::kLinuxI2c:
      if (BackendChoice refused = linux_i2c_backend(options, make); !refused.error.empty())
        return refused;
      break;
  }
  // Only the pointer is copied: the output must outlive the factory's controls, but may get its
  // target later, as main does.
  TextOutput* trace = options.trace;
  return {[make, trace]() -> std::unique_ptr<AdapterControl> {
            std::unique_ptr<AdapterControl> control = make();
            if (!trace) return control;
            return std::make_unique<ObservingAdapter>(std::move(control), trace_calls_to(*trace));
          },
          {}};
}

AdapterList list_adapters(const BackendOptions& options, bool every_bus) {
  if (options.backend == Backend::kLinuxI2c) return linux_i2c_buses(options, every_bus);
  // The simulated module and the HID bridges have no buses to choose from:
  // their own list of free adapters.
  BackendOptions untraced = options;
  untraced.trace = nullptr;
  BackendChoice chosen = choose_backend(std::move(untraced));
  if (!chosen.factory) return {{}, chosen.error};
  const std::unique_ptr<AdapterControl> control = chosen.factory();
  int32_t count = 0;
  std::string names;
  control->ListFreeDevices(1, count, names);
  AdapterList list;
  // The count only tells none from some; the commas set the number of entries. "a,b" gives "a"
  // from 0 and "b" from 2, then start is 4, past size 3, and the loop ends. Without the count
  // test, an empty string would yield one nameless adapter.
  for (std::size_t start = 0; count > 0 && start <= names.size();) {
    const std::size_t comma = std::min(names.find(',', start), names.size());
    const std::string name = names.substr(start, comma - start);
    list.adapters.push_back({name, "", name, options.backend == Backend::kHid});
    start = comma + 1;
  }
  return list;
}

}  // namespace qlm
