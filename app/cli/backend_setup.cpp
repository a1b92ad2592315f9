#include "backend_setup.h"

namespace qlm::tool {

BackendChoice tool_backend(const GlobalOptions& options, TextOutput* trace,
                           AdapterNoticeSink notices) {
  BackendOptions backend;
  backend.backend = options.simulate ? Backend::kSimulated
                    : options.hid    ? Backend::kHid
                                     : Backend::kLinuxI2c;
  backend.linux_i2c.bus = options.bus;
  backend.hid.bridge = options.bus;
  backend.trace = trace;
  backend.notices = std::move(notices);
  return choose_backend(std::move(backend));
}

}  // namespace qlm::tool
