// Systems whose kernel offers no I2C adapters for the bridges (Windows): the
// bridges are reached through their HID reports.
#include "backend_factory.h"

namespace qlm {

Backend hardware_backend() { return Backend::kHid; }

}  // namespace qlm
