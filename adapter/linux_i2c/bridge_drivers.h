#pragma once
// The kernel drivers of USB-to-I2C bridges: an I2C adapter counts as a free
// bridge only when its parent device is bound to one of these. The names are
// the drivers' own, as sysfs shows them under /sys/bus/<bus>/drivers; the udev
// rule (packaging/udev) lists the same drivers.
#include <array>
#include <string_view>

namespace qlm {

struct BridgeDriver {
  std::string_view bus;   // the parent device's bus
  std::string_view name;  // the driver, as sysfs names it
};

inline constexpr std::array<BridgeDriver, 9> kBridgeDrivers{{
    {"hid", "cp2112"},                                 // hid-cp2112
    {"hid", "mcp2221"},                                // hid-mcp2221
    {"hid", "ft260"},                                  // hid-ft260
    {"usb", "i2c-tiny-usb"},                           // i2c-tiny-usb
    {"usb", "i2c-diolan-u2c"},                         // i2c-diolan-u2c
    {"usb", "RobotFuzz Open Source InterFace, OSIF"},  // i2c-robotfuzz-osif
    {"usb", "i2c-cp2615"},                             // i2c-cp2615
    {"platform", "dln2-i2c"},                          // i2c-dln2, below the dln2 USB device
    {"platform", "viperboard-i2c"},                    // i2c-viperboard, below the viperboard USB device
}};

}  // namespace qlm
