#pragma once
// The MCP2221's 64-byte HID command and response reports for I2C transfers
// (Microchip MCP2221A datasheet, chapter 3).
#include "bridge_protocol.h"

namespace qlm::hid {

std::unique_ptr<BridgeProtocol> make_mcp2221_protocol(HidPort& port, const ProtocolTiming& timing);

}  // namespace qlm::hid
