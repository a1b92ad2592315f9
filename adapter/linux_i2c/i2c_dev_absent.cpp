// Systems without the Linux kernel's i2c-dev (Windows): no buses to list, and
// naming one is refused with the reason. The HID backend is the way to a
// bridge there.
#include "adapter_error.h"
#include "linux_i2c_adapter.h"
#include "linux_i2c_enumeration.h"

namespace qlm {

namespace {
constexpr const char* kAbsent = "I2C buses through i2c-dev exist on Linux only; use --hid for a CP2112 or MCP2221";
}  // namespace

bool resolve_bus(LinuxI2cSettings&, std::string& error) {
  error = kAbsent;
  return false;
}

std::unique_ptr<AdapterControl> make_linux_i2c_adapter(const LinuxI2cSettings&) {
  throw AdapterError(kAbsent);
}

std::vector<I2cBus> list_i2c_buses(const std::string&, const std::string&) { return {}; }

std::vector<I2cBus> buses_matching(const std::vector<I2cBus>&, const std::string&) { return {}; }

const I2cBus* same_bridge(const std::vector<I2cBus>&, const I2cBus&) { return nullptr; }

std::string describe_buses(const std::vector<I2cBus>&) { return {}; }

}  // namespace qlm
