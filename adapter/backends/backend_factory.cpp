/*
 * Reduces the options to a maker of controls, then wraps that maker in the factory the host will
 * call. The Linux bus is resolved right away, so an unusable one comes back as an error before any
 * control is made; the other two choices only copy their settings. The makers own those copies, so
 * the options may be gone when the factory runs, but the trace is held as a bare pointer.
 */
#include "backend_factory.h"

#include "call_trace.h"
#include "observing_adapter.h"
#include "simulated_module.h"

namespace qlm {

namespace {

// The chosen backend's control, made each time the host asks for one.
using ControlMaker = std::function<std::unique_ptr<AdapterControl>()>;

BackendChoice linux_i2c_backend(const BackendOptions& options, ControlMaker& make) {
  LinuxI2cSettings settings = options.linux_i2c;
  settings.notices = options.notices;
  std::string error;
  if (!resolve_bus(settings, error)) return {{}, error};
  make = [settings] { return make_linux_i2c_adapter(settings); };
  return {};
}

}  // namespace

BackendChoice choose_backend(BackendOptions options) {
  ControlMaker make;
  switch (options.backend) {
    case Backend::kSimulated:
      make = [notices = options.notices] { return make_simulated_module(notices); };
      break;
    case Backend::kHid: {
      HidSettings settings = options.hid;
      settings.notices = options.notices;
      make = [settings] { return make_hid_adapter(settings); };
      break;
    }
    case Backend::kLinuxI2c:
      if (BackendChoice refused = linux_i2c_backend(options, make); !refused.error.empty())
        return refused;
      break;
  }
  TextOutput* trace = options.trace;
  return {[make, trace]() -> std::unique_ptr<AdapterControl> {
            // Each run makes a new control. The observer takes ownership of it; without a trace
            // the bare control is returned and no call passes through a wrapper.
            std::unique_ptr<AdapterControl> control = make();
            if (!trace) return control;
            return std::make_unique<ObservingAdapter>(std::move(control), trace_calls_to(*trace));
          },
          {}};
}

}  // namespace qlm
