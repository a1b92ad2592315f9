#pragma once
// The Linux backend: USB-to-I2C bridges through the kernel's i2c-dev, with
// libi2c's SMBus calls. Lists only the buses of bridge drivers unless --bus
// names one; holds an exclusive flock on the node it opens. A bus that times
// out is spared further transfers until a probe gets through; a bridge that is
// pulled out is closed at once and reopened when it comes back.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "adapter_control.h"
#include "adapter_notice.h"

namespace qlm {

class SmbusTransport;

struct LinuxI2cSettings {
  std::string sysfs_root = "/sys";
  std::string dev_root = "/dev";
  std::string bus;  // --bus: node, number or adapter name; empty lists USB bridges
  AdapterNoticeSink notices;  // why an open failed, and what became of the open bus; may be empty
  std::function<uint64_t()> clock_ms;  // a monotonic clock in ms; empty: the steady clock
};

// Checks --bus and, when it names exactly one bus, puts that bus's node into
// settings.bus. On failure `error` says what was found. True when no bus was named.
bool resolve_bus(LinuxI2cSettings& settings, std::string& error);

std::unique_ptr<AdapterControl> make_linux_i2c_adapter(const LinuxI2cSettings& settings);
// The same over another transport (tests).
std::unique_ptr<AdapterControl> make_linux_i2c_adapter(const LinuxI2cSettings& settings,
                                                       std::unique_ptr<SmbusTransport> transport);

}  // namespace qlm
