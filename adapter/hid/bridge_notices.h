#pragma once
// The texts the HID backend tells the user, one line each. Names from the
// bridges and from the command line are escaped (listed_text), so that no
// control character reaches a terminal.
#include <cstddef>
#include <string>
#include <vector>

#include "adapter_notice.h"
#include "bridge_list.h"

namespace qlm::hid::bridge_notices {

AdapterNotice in_use(const BridgeEntry& bridge);
AdapterNotice no_bridge_named(const std::string& name);
// --bus named no bridge; `found`: every bridge there is.
AdapterNotice no_bridge_matches(const std::string& wanted, const std::vector<BridgeEntry>& found);
AdapterNotice no_bridges();
// The system's HID library could not be loaded; `why` says so.
AdapterNotice no_hid_system(const std::string& why);
// --bus named a serial number that the bridges in `found` share.
AdapterNotice serial_of_several(const std::string& wanted, const std::vector<BridgeEntry>& found);
// `error`: the system's reason; a permission problem gets a hint how to mend it.
AdapterNotice cannot_open(const BridgeEntry& bridge, const std::string& error);
AdapterNotice opened_without_kernel_lock(const std::string& error);
AdapterNotice cannot_set_up(const BridgeEntry& bridge, const std::string& problem);
// The bridge vanished while it was being set up.
AdapterNotice unplugged_during_set_up(const BridgeEntry& bridge);
AdapterNotice kernel_also_offers(const BridgeEntry& bridge, const std::string& node);

AdapterNotice bridge_back(const BridgeEntry& bridge);
AdapterNotice bridge_unplugged(const BridgeEntry& bridge);
AdapterNotice bus_not_responding(const BridgeEntry& bridge);
AdapterNotice bus_responding(const BridgeEntry& bridge);

// The problem of an answer that claims a longer block than SMBus carries.
std::string block_too_long(const BridgeEntry& bridge, std::size_t length, std::size_t most);

}  // namespace qlm::hid::bridge_notices
