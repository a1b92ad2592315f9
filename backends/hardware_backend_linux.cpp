// Linux: the kernel drives the bridges as I2C adapters, reached through i2c-dev.
#include "backend_factory.h"

namespace qlm {

Backend hardware_backend() { return Backend::kLinuxI2c; }

}  // namespace qlm
