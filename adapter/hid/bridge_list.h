#pragma once
// The HID bridges present, with the names the adapter list shows.
#include <string>
#include <vector>

#include "bridge_kind.h"
#include "hid_port.h"

namespace qlm::hid {

struct BridgeEntry {
  BridgeType type;
  HidDeviceInfo device;
  std::string name;  // "CP2112 <serial> on <path>": no commas, no control characters
};

// Every CP2112 and MCP2221, by type, then path. A non-empty `wanted` (the
// --bus value) keeps only the bridges whose serial number or path it is,
// as the system gives it or as the list shows it (listed_text).
std::vector<BridgeEntry> list_bridges(HidSystem& system, const std::string& wanted = {});

// Whether `b` is the bridge `a` was: same type and serial number, or same
// path when it has none.
bool same_bridge(const BridgeEntry& a, const BridgeEntry& b);

// `text` with backslash, comma and control characters escaped (\\, \x2C,
// \x1B), fit for one line of a terminal and for the comma-separated list.
std::string listed_text(const std::string& text);

}  // namespace qlm::hid
