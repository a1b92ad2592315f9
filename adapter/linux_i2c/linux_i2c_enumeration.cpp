/*
 * Builds a snapshot of the i2c-dev buses from sysfs and picks buses out of such a snapshot.
 * Listing resolves the sysfs root once, then follows each entry's device link to find the USB
 * device above the adapter and the driver of its parent. The matching functions work on the
 * resulting list, so a caller lists again to see a bridge come or go. Nothing here throws on an
 * unreadable sysfs entry: it yields an empty string or path, which the comparisons must not take
 * for a match.
 */
#include "linux_i2c_enumeration.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "bridge_drivers.h"
#include "printable_text.h"

namespace qlm {

namespace fs = std::filesystem;

namespace {

std::string first_line(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
    line.pop_back();
  return line;
}

// "12" or "i2c-12" -> 12; anything else (a sign, a leading zero, more than six
// digits) -> -1.
int bus_number(std::string_view text) {
  constexpr std::string_view prefix = "i2c-";
  if (text.substr(0, prefix.size()) == prefix) text.remove_prefix(prefix.size());
  // Six digits at most keep the sum below within an int.
  if (text.empty() || text.size() > 6) return -1;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return -1;
  if (text.size() > 1 && text.front() == '0') return -1;
  int n = 0;
  for (char c : text) n = n * 10 + (c - '0');
  return n;
}

// Empty when the path does not resolve. Two failures compare equal, so callers rule out the empty
// path first.
fs::path real_path(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  return ec ? fs::path() : real;
}

// USB interfaces sit on the same subsystem but have no idVendor, so a step such as 1-2:1.0 is
// passed over and the walk goes on to 1-2.
bool is_usb_device(const fs::path& dir, const fs::path& usb_bus) {
  std::error_code ec;
  return real_path(dir / "subsystem") == usb_bus && fs::exists(dir / "idVendor", ec);
}

// The driver of `dir` when it is one of the bridges' (bridge_drivers.h).
std::string bridge_driver_of(const fs::path& dir, const fs::path& root) {
  const fs::path driver = real_path(dir / "driver");
  if (driver.empty()) return {};
  // The bus is part of the match: "cp2112" counts only as <root>/bus/hid/drivers/cp2112. `root`
  // must already be a real path, as `driver` is one.
  for (const BridgeDriver& d : kBridgeDrivers)
    if (driver == root / "bus" / d.bus / "drivers" / d.name) return std::string(d.name);
  return {};
}

// Walks the adapter's real device path up to the devices root and notes the
// first USB device on the way, with the step just below it.
void find_usb_device(I2cBus& bus, const fs::path& adapter, const fs::path& root) {
  const fs::path usb_bus = root / "bus" / "usb";
  // The closing slash ends the walk at the devices directory itself and keeps out siblings that
  // merely begin with the same letters.
  const std::string inside = (root / "devices").string() + "/";
  fs::path below;
  for (fs::path dir = adapter; dir.string().rfind(inside, 0) == 0; dir = dir.parent_path()) {
    if (is_usb_device(dir, usb_bus)) {
      bus.usb = true;
      bus.usb_device = dir.string();
      // For .../1-2/1-2:1.0/.../i2c-3 this is "1-2:1.0"; it stays empty when the adapter's own
      // directory is the USB device.
      bus.usb_interface = below.filename().string();
      bus.serial = first_line(dir / "serial");
      return;
    }
    below = dir;
  }
}

// The adapter joins the listed names with commas, so a comma within one would split it in two.
std::string without_commas(std::string text) {
  std::erase(text, ',');
  return text;
}

}  // namespace

std::vector<I2cBus> list_i2c_buses(const std::string& sysfs_root, const std::string& dev_root) {
  std::vector<I2cBus> buses;
  const fs::path root = real_path(sysfs_root);
  if (root.empty()) return buses;
  std::error_code ec;
  fs::directory_iterator it(root / "class" / "i2c-dev", ec), end;
  // An absent directory sets `ec` before the first round; an error while advancing ends the loop
  // and keeps the buses found so far.
  for (; !ec && it != end; it.increment(ec)) {
    const std::string entry_name = it->path().filename().string();
    const int number = bus_number(entry_name);
    // bus_number also takes a bare "12", so the name is rebuilt to insist on the prefix.
    if (number < 0 || entry_name != "i2c-" + std::to_string(number)) continue;
    I2cBus bus;
    bus.number = number;
    bus.node = (fs::path(dev_root) / entry_name).string();
    bus.sysfs_entry = it->path().string();
    bus.adapter = first_line(it->path() / "name");
    if (bus.adapter.empty()) bus.adapter = first_line(it->path() / "device" / "name");
    bus.name = without_commas(bus.adapter.empty() ? entry_name : entry_name + " " + bus.adapter);
    const fs::path adapter = real_path(it->path() / "device");
    // Without a resolvable device link the bus is still listed, but not as a bridge.
    if (!adapter.empty()) {
      find_usb_device(bus, adapter, root);
      // The driver decides: a bridge driver's adapter is a bridge, whichever
      // bus its device hangs on (a real one is on USB, an emulated one on uhid).
      bus.bridge_driver = bridge_driver_of(adapter.parent_path(), root);
    }
    buses.push_back(std::move(bus));
  }
  // Directory order is unspecified; sorting by number also puts i2c-10 after i2c-2.
  std::sort(buses.begin(), buses.end(),
            [](const I2cBus& a, const I2cBus& b) { return a.number < b.number; });
  return buses;
}

std::vector<I2cBus> buses_matching(const std::vector<I2cBus>& buses, const std::string& wanted) {
  std::vector<I2cBus> found;
  if (wanted.empty()) return found;
  const auto keep = [&](auto&& pred) {
    for (const I2cBus& b : buses)
      if (pred(b)) found.push_back(b);
    return !found.empty();
  };
  if (wanted.find('/') != std::string::npos) {
    // A link to a node (udev's, or the user's own) names the node it leads to.
    const fs::path node = fs::path(wanted).lexically_normal();
    const fs::path real = real_path(wanted);
    keep([&](const I2cBus& b) {
      // Without the check for empty, a path that does not resolve would match every bus whose node
      // does not resolve either.
      return fs::path(b.node).lexically_normal() == node || (!real.empty() && real_path(b.node) == real);
    });
    return found;
  }
  const int number = bus_number(wanted);
  // A number that no bus has is still tried as an adapter name below.
  if (number >= 0 && keep([&](const I2cBus& b) { return b.number == number; })) return found;
  keep([&](const I2cBus& b) { return b.adapter == wanted || b.name == wanted; });
  return found;
}

const I2cBus* same_bridge(const std::vector<I2cBus>& buses, const I2cBus& gone) {
  // "1-2:1.0" -> ":1.0": the interface whatever the port.
  const auto interface_on_any_port = [](const std::string& step) {
    const std::size_t colon = step.find(':');
    return colon == std::string::npos ? step : step.substr(colon);
  };
  // The same port goes first over the whole list, so an equal serial number elsewhere cannot win
  // over it. Empty values are excluded in both passes, since they would match any bus lacking
  // them.
  for (const I2cBus& b : buses)
    if (b.bridge() && !gone.usb_device.empty() && b.usb_device == gone.usb_device &&
        b.usb_interface == gone.usb_interface)
      return &b;
  for (const I2cBus& b : buses)
    if (b.bridge() && !gone.serial.empty() && b.serial == gone.serial &&
        interface_on_any_port(b.usb_interface) == interface_on_any_port(gone.usb_interface))
      return &b;
  return nullptr;
}

std::string describe_buses(const std::vector<I2cBus>& buses) {
  std::string text;
  for (const I2cBus& b : buses) {
    if (!text.empty()) text += ", ";
    text += b.node + " " + quoted_text(b.adapter);
    if (b.usb) text += " (USB)";
  }
  return text;
}

}  // namespace qlm
