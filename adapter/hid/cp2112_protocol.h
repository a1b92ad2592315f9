#pragma once
// The CP2112's HID reports for SMBus transfers (Silicon Labs AN495).
#include "bridge_protocol.h"

namespace qlm::hid {

std::unique_ptr<BridgeProtocol> make_cp2112_protocol(HidPort& port, const ProtocolTiming& timing);

}  // namespace qlm::hid
