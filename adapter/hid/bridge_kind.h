#pragma once
// The HID USB-to-I2C bridges this backend drives, by USB vendor and product id.
#include <cstdint>
#include <span>
#include <string_view>

namespace qlm::hid {

enum class BridgeKind { kCp2112, kMcp2221 };

struct BridgeType {
  BridgeKind kind;
  uint16_t vendor;
  uint16_t product;
  std::string_view label;  // as the user reads it: "CP2112"
};

// Every known bridge, in the order the list offers them.
std::span<const BridgeType> bridge_types();

}  // namespace qlm::hid
