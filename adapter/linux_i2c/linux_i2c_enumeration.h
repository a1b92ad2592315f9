#pragma once
// The I2C buses that the kernel's i2c-dev exposes, read from sysfs, and which
// of them are USB-to-I2C bridges. Names are never trusted to tell a bridge
// from a TV tuner's or a motherboard's bus: only the driver of the adapter's
// parent device is (bridge_drivers.h). Sysfs paths are compared as resolved
// real paths.
#include <string>
#include <vector>

namespace qlm {

struct I2cBus {
  int number = -1;
  std::string node;           // dev_root/i2c-N
  std::string sysfs_entry;    // sysfs_root/class/i2c-dev/i2c-N
  std::string adapter;        // the adapter's own name, as the kernel gives it
  std::string name;           // "i2c-N <adapter>" without commas: the listed name
  bool usb = false;           // the real device path runs through a USB device
  std::string bridge_driver;  // the parent's driver when it is a USB-to-I2C bridge's; else empty
  std::string usb_device;     // real sysfs path of that USB device; empty when none
  std::string usb_interface;  // the path step just below it (1-2:1.0), to tell a bridge's buses apart
  std::string serial;         // the USB device's serial number; often empty

  bool bridge() const { return !bridge_driver.empty(); }
};

// Every i2c-dev bus, by bus number. An absent or unreadable tree gives none.
std::vector<I2cBus> list_i2c_buses(const std::string& sysfs_root, const std::string& dev_root);

// The buses that a --bus value names: a node path, a bus number in plain decimal
// ("3" or "i2c-3"; not "-0" or "i2c-003"), or an adapter name (the kernel's or
// the listed one) compared whole.
std::vector<I2cBus> buses_matching(const std::vector<I2cBus>& buses, const std::string& wanted);

// The bus that is `gone` come back: the same USB device (by real path, and the
// same interface on it) or the same serial number. Null when none is.
const I2cBus* same_bridge(const std::vector<I2cBus>& buses, const I2cBus& gone);

// `/dev/i2c-3 "CP2112 SMBus Bridge on hidraw0" (USB)`, joined by ", "; names
// escaped as the trace escapes them.
std::string describe_buses(const std::vector<I2cBus>& buses);

}  // namespace qlm
