#include "backend_factory.h"

#include "call_trace.h"
#include "observing_adapter.h"
#include "simulated_module.h"

namespace qlm {

AdapterFactory make_adapter_factory(const BackendOptions& options) {
  return [options]() -> std::unique_ptr<AdapterControl> {
    std::unique_ptr<AdapterControl> control = options.backend == Backend::kSimulated
                                                  ? make_simulated_module()
                                                  : make_linux_i2c_adapter(options.linux_i2c);
    if (options.trace)
      return std::make_unique<ObservingAdapter>(std::move(control), trace_calls_to(*options.trace));
    return control;
  };
}

}  // namespace qlm
