#pragma once
// A sysfs tree and a /dev folder in a temporary directory, laid out as the
// kernel does it: /sys/class/i2c-dev/i2c-N are relative links into
// /sys/devices, each with a `device` link back to its adapter, and USB devices
// carry a `subsystem` link to /sys/bus/usb and an idVendor; a bound device
// has a `driver` link to /sys/bus/<subsystem>/drivers/<driver>. Nodes are
// plain files.
#include <filesystem>
#include <string>

namespace qlm::test {

class FakeSysfs {
 public:
  FakeSysfs();
  ~FakeSysfs();
  FakeSysfs(const FakeSysfs&) = delete;
  FakeSysfs& operator=(const FakeSysfs&) = delete;

  std::string sysfs() const { return (root_ / "sys").string(); }
  std::string dev() const { return (root_ / "dev").string(); }
  std::string node(int bus) const { return (root_ / "dev" / ("i2c-" + std::to_string(bus))).string(); }

  // A device folder below /sys/devices whose subsystem is bus/<subsystem>,
  // bound to `driver` unless it is empty; USB devices (not their interfaces)
  // get an idVendor.
  void add_device(const std::string& path, const std::string& subsystem, bool id_vendor = false,
                  const std::string& driver = "");
  // A USB device, with a serial number unless it is empty.
  void add_usb_device(const std::string& path, const std::string& serial = "");
  // A USB device with one interface (path:1.0) bound to `driver`, and on that
  // interface a HID device (0003:10C4:EA90.<hid>) when `hid_driver` is given:
  // the layout of a USB-to-I2C bridge. The bridge's adapters hang off the
  // returned parent.
  std::string add_bridge(const std::string& usb_path, const std::string& driver,
                         const std::string& hid_driver = "", const std::string& serial = "",
                         int hid = 1);
  // Adapter i2c-N below `parent` (a path under /sys/devices, or "" for none),
  // its i2c-dev class entry and its node.
  void add_bus(int bus, const std::string& parent, const std::string& name);
  // The bridge is unplugged: class entry and device folder go.
  void remove_bus(int bus);
  // A whole device folder goes, as when a USB device is pulled out; the class
  // entries of the buses below it go too.
  void remove_device(const std::string& path);

 private:
  std::filesystem::path root_;
};

}  // namespace qlm::test
