#pragma once
// The HID backend: CP2112 and MCP2221 USB-to-I2C bridges through hidapi,
// speaking each bridge's own HID reports, with no kernel I2C driver needed.
// Lists the bridges present by their serial numbers, opens the first free one
// (or the one --bus names by serial number or device path) and holds it
// against other programs until closed.
//
// Statuses (hid_status.h) tell a NACK, a lost arbitration, a bus timeout and
// a transfer that never completed apart. An unplugged bridge raises
// AdapterError; the same bridge plugged in again is reopened by the next call.
#include <memory>
#include <string>

#include "adapter_control.h"
#include "adapter_notice.h"
#include "bridge_protocol.h"
#include "hid_port.h"

namespace qlm {

struct HidSettings {
  std::string bridge;               // --bus: a serial number or device path; empty: any bridge
  AdapterNoticeSink notices;        // what the backend has to tell the user (bridge_notices.h); may be empty
  hid::ProtocolTiming timing;       // the clock and the bridge's answer times
};

std::unique_ptr<AdapterControl> make_hid_adapter(const HidSettings& settings);

// Whether the bridge the settings name (--bus) is there and is one: false,
// with one line in `error`, when no bridge has that serial number or path,
// or several have that serial number. True when none is named.
bool resolve_bridge(const HidSettings& settings, std::string& error);
bool resolve_bridge(const HidSettings& settings, hid::HidSystem& system, std::string& error);
// The same over other HID devices (tests).
std::unique_ptr<AdapterControl> make_hid_adapter(const HidSettings& settings,
                                                 std::unique_ptr<hid::HidSystem> system);

}  // namespace qlm
