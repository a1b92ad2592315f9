// Systems whose kernel offers no I2C adapters for the bridges (Windows): the
// bridges are reached through their HID reports.
#include "registered_backends.h"

namespace qlm {

const BackendEntry& hardware_backend() { return hid_backend(); }

}  // namespace qlm
