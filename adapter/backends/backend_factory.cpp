#include "backend_factory.h"

#include "simulated_module.h"
#include "tracing_adapter.h"

namespace qlm {

AdapterFactory make_adapter_factory(const BackendOptions& options) {
  return [options]() -> std::unique_ptr<AdapterControl> {
    std::unique_ptr<AdapterControl> control = options.backend == Backend::kSimulated
                                                  ? make_simulated_module()
                                                  : make_linux_i2c_adapter(options.linux_i2c);
    if (options.trace) return std::make_unique<TracingAdapter>(std::move(control), *options.trace);
    return control;
  };
}

}  // namespace qlm
