#include "bridge_kind.h"

namespace qlm::hid {

namespace {
constexpr BridgeType kTypes[] = {
    {BridgeKind::kCp2112, 0x10C4, 0xEA90, "CP2112"},   // Silicon Labs HID USB-to-SMBus bridge
    {BridgeKind::kMcp2221, 0x04D8, 0x00DD, "MCP2221"},  // Microchip USB-to-I2C/UART bridge
};
}  // namespace

std::span<const BridgeType> bridge_types() { return kTypes; }

}  // namespace qlm::hid
