#pragma once
// The I2C buses that the kernel's i2c-dev exposes, read from sysfs, and which
// of them hang off a USB device. Names are never trusted to tell a USB bridge
// from a motherboard SMBus: only the device path is.
#include <string>
#include <vector>

namespace qlm {

struct I2cBus {
  int number = -1;
  std::string node;         // dev_root/i2c-N
  std::string sysfs_entry;  // sysfs_root/class/i2c-dev/i2c-N
  std::string adapter;      // the adapter's own name, as the kernel gives it
  std::string name;         // "i2c-N <adapter>" without commas: the listed name
  bool usb = false;         // the canonical device path runs through a USB device
};

// Every i2c-dev bus, by bus number. An absent or unreadable tree gives none.
std::vector<I2cBus> list_i2c_buses(const std::string& sysfs_root, const std::string& dev_root);

// The buses that `spec` names: a node path, a bus number ("3" or "i2c-3"), or an
// adapter name (the kernel's or the listed one) compared whole.
std::vector<I2cBus> buses_matching(const std::vector<I2cBus>& buses, const std::string& spec);

// `/dev/i2c-3 "CP2112 SMBus Bridge on hidraw0" (USB)`, joined by ", ".
std::string describe_buses(const std::vector<I2cBus>& buses);

}  // namespace qlm
