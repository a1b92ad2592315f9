#pragma once
// The fake sysfs tree of a bench user's machine, and an i2c-dev backend on it
// over a scripted transport.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "fake_sysfs.h"
#include "linux_i2c_adapter.h"
#include "notice_text.h"
#include "scripted_transport.h"

namespace qlm {

using test::FakeSysfs;

// The machine of a bench user: a motherboard SMBus, a graphics card's display
// bus, a TV-tuner stick's internal bus (below USB, ahead of the bridges), a
// USB-C dock's display-control bus, i2c-stub (no parent at all), two USB
// bridges, and a PCI bus whose name looks like a bridge's.
class Bench : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.add_device("pci0000:00/0000:00:1f.4", "pci", false, "i801_smbus");
    tree_.add_bus(0, "pci0000:00/0000:00:1f.4", "SMBus I801 adapter at 0700");
    tree_.add_device("pci0000:00/0000:00:02.0", "pci", false, "i915");
    tree_.add_bus(1, "pci0000:00/0000:00:02.0/drm/card0/card0-DP-1", "DPDDC-B");
    tree_.add_usb_device("pci0000:00/0000:00:14.0/usb1/1-4");
    tree_.add_device("pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0", "usb", false, "em28xx");
    tree_.add_bus(2, "pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0", "em28xx #0 #0");
    tree_.add_usb_device("pci0000:00/0000:00:14.0/usb2/2-1");
    tree_.add_device("pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0", "usb", false, "udl");
    tree_.add_bus(4, "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/drm/card1/card1-DVI-I-1",
                  "DisplayLink DDC");
    tree_.add_usb_device("pci0000:00/0000:00:14.0/usb1/1-2");
    tree_.add_device("pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0", "usb", false, "usbhid");  // interface: no idVendor
    tree_.add_device("pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:10C4:EA90.0001", "hid", false,
                     "cp2112");
    tree_.add_bus(3, "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:10C4:EA90.0001",
                  "CP2112 SMBus Bridge on hidraw0");
    tree_.add_bus(5, "", "SMBus stub driver");
    tree_.add_usb_device("pci0000:00/0000:00:14.0/usb1/1-3");
    tree_.add_device("pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0", "usb", false, "i2c-tiny-usb");
    tree_.add_bus(12, "pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0", "Bridge, rev 2, port A");
    tree_.add_bus(13, "pci0000:00/0000:00:1f.4/fake", "CP2112 SMBus Bridge on hidraw9");
  }

  LinuxI2cSettings settings(const std::string& bus = "") {
    LinuxI2cSettings s;
    s.sysfs_root = tree_.sysfs();
    s.dev_root = tree_.dev();
    s.bus = bus;
    s.notices = test::notices_into(messages_);
    return s;
  }

  std::unique_ptr<AdapterControl> backend(const LinuxI2cSettings& s) {
    return make_linux_i2c_adapter(s, std::make_unique<test::ScriptedTransport>(state_));
  }
  std::unique_ptr<AdapterControl> backend() { return backend(settings()); }

  static std::string listed(AdapterControl& a, int32_t* count_out = nullptr) {
    int32_t count = -1;
    std::string names = "stale";
    a.ListFreeDevices(1, count, names);
    if (count_out) *count_out = count;
    return names;
  }

  FakeSysfs tree_;
  std::ostringstream messages_;
  std::shared_ptr<test::TransportState> state_ = std::make_shared<test::TransportState>();
};

inline constexpr const char* kCp2112 = "i2c-3 CP2112 SMBus Bridge on hidraw0";
inline constexpr const char* kSecondBridge = "i2c-12 Bridge rev 2 port A";

}  // namespace qlm
