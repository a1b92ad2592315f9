#pragma once
// The Linux backend: USB-to-I2C bridges through the kernel's i2c-dev.
#include <memory>
#include <string>

#include "adapter_control.h"

namespace qlm {

struct LinuxI2cSettings {
  std::string sysfs_root = "/sys";
  std::string dev_root = "/dev";
  std::string bus;  // --bus: node, number or adapter name; empty lists USB bridges
};

// Checks --bus; on failure `error` says what was found. True when no bus was named.
bool resolve_bus(LinuxI2cSettings& settings, std::string& error);

std::unique_ptr<AdapterControl> make_linux_i2c_adapter(const LinuxI2cSettings& settings);

}  // namespace qlm
