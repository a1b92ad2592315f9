#include "bridge_list.h"

#include "printable_text.h"

#include <algorithm>

namespace qlm::hid {

std::string listed_text(const std::string& text) { return printable_text(text, {}, ","); }

std::vector<BridgeEntry> list_bridges(HidSystem& system, const std::string& wanted) {
  // As the system gives it or as the list shows it: a Windows device path
  // (\\?\hid#...) is listed with its backslashes doubled, and a user copies
  // what the list shows.
  const auto names = [&](const std::string& text) { return wanted == text || wanted == listed_text(text); };
  std::vector<BridgeEntry> found;
  for (const BridgeType& type : bridge_types()) {
    std::vector<HidDeviceInfo> devices = system.devices(type.vendor, type.product);
    std::sort(devices.begin(), devices.end(),
              [](const HidDeviceInfo& a, const HidDeviceInfo& b) { return a.path < b.path; });
    for (const HidDeviceInfo& d : devices) {
      if (d.vendor != type.vendor || d.product != type.product) continue;
      if (!wanted.empty() && !names(d.serial) && !names(d.path)) continue;
      // hidapi lists a device once per top-level collection.
      if (std::any_of(found.begin(), found.end(), [&](const BridgeEntry& e) { return e.device.path == d.path; }))
        continue;
      std::string name(type.label);
      if (!d.serial.empty()) name += " " + listed_text(d.serial);
      name += " on " + listed_text(d.path);
      found.push_back({type, d, std::move(name)});
    }
  }
  return found;
}

bool same_bridge(const BridgeEntry& a, const BridgeEntry& b) {
  if (a.type.kind != b.type.kind) return false;
  if (!a.device.serial.empty() || !b.device.serial.empty()) return a.device.serial == b.device.serial;
  return a.device.path == b.device.path;
}

}  // namespace qlm::hid
