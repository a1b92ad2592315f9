#pragma once
// The texts the i2c-dev backend tells the user, one line each. Names from
// sysfs and from the command line are escaped as the trace escapes them, so
// that no control character reaches a terminal.
#include <string>
#include <vector>

#include "adapter_notice.h"
#include "linux_i2c_enumeration.h"

namespace qlm::bus_notices {

// "/dev/i2c-3 (CP2112 SMBus Bridge on hidraw0)"
std::string node_and_adapter(const I2cBus& bus);

AdapterNotice in_use(const I2cBus& bus);
AdapterNotice no_bridge_named(const std::string& name);
AdapterNotice taken_in_between(const I2cBus& taken, const I2cBus& opened);
// libi2c could not be loaded; `why` says so.
AdapterNotice no_smbus_library(const std::string& why);
AdapterNotice not_a_bus_node(const I2cBus& bus);
AdapterNotice cannot_open(const I2cBus& bus, int err);
AdapterNotice how_to_get_access(const I2cBus& bus);
AdapterNotice cannot_lock(const I2cBus& bus, int err);
AdapterNotice no_byte_data(const I2cBus& bus);
AdapterNotice no_buses(const std::string& sysfs_root);
AdapterNotice no_bridge(const std::string& sysfs_root, const std::vector<I2cBus>& other_buses);

AdapterNotice bus_not_responding(const I2cBus& bus);
AdapterNotice bus_responding(const I2cBus& bus);
AdapterNotice bridge_gone(const I2cBus& bus);
AdapterNotice bridge_back(const I2cBus& bus);

// Why a --bus names no single bus: none matches, or several do.
std::string no_bus_matches(const std::string& given, const std::string& sysfs_root,
                           const std::vector<I2cBus>& buses);
std::string several_buses_match(const std::string& given, const std::vector<I2cBus>& found);

}  // namespace qlm::bus_notices
