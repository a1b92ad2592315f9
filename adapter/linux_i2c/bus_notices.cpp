/*
 * Turns what the i2c-dev adapter finds into ready-made messages. Notices about one bus go through
 * about(), which attaches that bus's label; those without a bus fill the notice themselves. The
 * last two functions return plain strings, which resolve_bus hands back as its error before an
 * adapter exists. Nothing here keeps state or touches a device, so the caller decides whether and
 * in which order to tell.
 */
#include "bus_notices.h"

#include <cstring>

#include "printable_text.h"

namespace qlm::bus_notices {

namespace {

constexpr const char* kUdevRule = "70-qlm6610-usb-i2c.rules";
constexpr const char* kLoadI2cDev = "is the i2c-dev module loaded? ('sudo modprobe i2c-dev')";

using Kind = AdapterNotice::Kind;

// The default kind suits plain explanations; only changes in the state of the bus or the bridge
// pass another one.
AdapterNotice about(const I2cBus& bus, std::string text, Kind kind = Kind::kDiagnostic) {
  return {kind, std::move(text), node_and_adapter(bus)};
}

}  // namespace

std::string node_and_adapter(const I2cBus& bus) {
  return bus.node + " (" + escaped_text(bus.adapter) + ")";
}

AdapterNotice in_use(const I2cBus& bus) {
  return about(bus, node_and_adapter(bus) + " is in use by another program");
}

AdapterNotice no_bridge_named(const std::string& name) {
  return {Kind::kDiagnostic, "no I2C bridge named " + quoted_text(name), escaped_text(name)};
}

// Filed under the bus now open, not the one asked for: if i2c-3 was lost and i2c-4 opened, the
// notice's last field names i2c-4.
AdapterNotice taken_in_between(const I2cBus& taken, const I2cBus& opened) {
  return about(opened, node_and_adapter(taken) + " was taken by another program; opened " +
                           node_and_adapter(opened) + " instead");
}

// The last field stays empty because the library is missing for every bus alike.
AdapterNotice no_smbus_library(const std::string& why) {
  return {AdapterNotice::Kind::kDiagnostic, why + " (the i2c-dev backend needs libi2c installed)", {}};
}

AdapterNotice not_a_bus_node(const I2cBus& bus) {
  return about(bus, "not opening " + node_and_adapter(bus) +
                        ": it is not a character device of the kernel's i2c-dev");
}

// The caller passes the error number, since errno itself may have changed by the time the text is
// built.
AdapterNotice cannot_open(const I2cBus& bus, int err) {
  return about(bus, "cannot open " + node_and_adapter(bus) + ": " + std::strerror(err));
}

// Told after cannot_open, and only for EACCES or EPERM. $USER stays literal here, for the user's
// shell to expand.
AdapterNotice how_to_get_access(const I2cBus& bus) {
  return about(bus, std::string("to let the logged-in user use USB I2C bridges, install the udev rule ") +
                        kUdevRule + " (the project's install step puts it in /etc/udev/rules.d), then run " +
                        "'sudo udevadm control --reload && sudo udevadm trigger' or replug the bridge;" +
                        " or add yourself to the i2c group ('sudo usermod -aG i2c $USER') and log in again");
}

AdapterNotice cannot_lock(const I2cBus& bus, int err) {
  return about(bus, "cannot lock " + node_and_adapter(bus) + ": " + std::strerror(err));
}

// Also the answer when the functionality query itself fails, not just when a function bit is
// absent.
AdapterNotice no_byte_data(const I2cBus& bus) {
  return about(bus, node_and_adapter(bus) + " cannot do SMBus byte-data reads and writes");
}

AdapterNotice no_buses(const std::string& sysfs_root) {
  return {Kind::kDiagnostic, "no I2C buses in " + sysfs_root + "/class/i2c-dev: " + kLoadI2cDev,
          sysfs_root};
}

// The adapter picks this over no_buses when the listing has entries, so there is something to
// describe.
AdapterNotice no_bridge(const std::string& sysfs_root, const std::vector<I2cBus>& other_buses) {
  return {Kind::kDiagnostic,
          "no USB I2C bridge found; other buses (--bus names one): " + describe_buses(other_buses),
          sysfs_root};
}

AdapterNotice bus_not_responding(const I2cBus& bus) {
  return about(bus, "I2C bus not responding", Kind::kBusNotResponding);
}

AdapterNotice bus_responding(const I2cBus& bus) {
  return about(bus, "I2C bus responding again", Kind::kBusResponding);
}

AdapterNotice bridge_gone(const I2cBus& bus) {
  return about(bus, "USB to I2C bridge " + node_and_adapter(bus) + " is gone", Kind::kAdapterGone);
}

// Expects the bus as reopened, whose node may differ from the one bridge_gone named.
AdapterNotice bridge_back(const I2cBus& bus) {
  return about(bus, "USB to I2C bridge is back as " + node_and_adapter(bus), Kind::kAdapterBack);
}

// An empty listing points to the module rather than to a mistyped name.
std::string no_bus_matches(const std::string& given, const std::string& sysfs_root,
                           const std::vector<I2cBus>& buses) {
  std::string error = "no I2C bus matches " + quoted_text(given) + "; ";
  error += buses.empty() ? "found no I2C buses in " + sysfs_root +
                               "/class/i2c-dev (is the i2c-dev module loaded? 'sudo modprobe i2c-dev')"
                         : "found: " + describe_buses(buses);
  return error;
}

std::string several_buses_match(const std::string& given, const std::vector<I2cBus>& found) {
  return quoted_text(given) + " matches " + std::to_string(found.size()) +
         " I2C buses: " + describe_buses(found) + "; name one by its node or number";
}

}  // namespace qlm::bus_notices
