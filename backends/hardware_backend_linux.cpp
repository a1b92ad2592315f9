// Linux: the kernel drives the bridges as I2C adapters, reached through i2c-dev.
#include "registered_backends.h"

namespace qlm {

const BackendEntry& hardware_backend() { return linux_i2c_backend(); }

}  // namespace qlm
