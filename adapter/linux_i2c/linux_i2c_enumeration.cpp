#include "linux_i2c_enumeration.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>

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

// "i2c-12" -> 12; anything else -> -1.
int bus_number(std::string_view text) {
  constexpr std::string_view prefix = "i2c-";
  if (text.substr(0, prefix.size()) == prefix) text.remove_prefix(prefix.size());
  if (text.empty() || text.size() > 6) return -1;
  int n = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) return -1;
  return n;
}

bool is_usb_device(const fs::path& dir) {
  std::error_code ec;
  const fs::path subsystem = fs::canonical(dir / "subsystem", ec);
  if (ec) return false;
  const fs::path tail = subsystem.parent_path().filename() / subsystem.filename();
  return tail == fs::path("bus") / "usb" && fs::exists(dir / "idVendor", ec);
}

// Walks the canonical device path up to the devices root; USB when one of its
// ancestors is a USB device (has subsystem bus/usb and an idVendor).
bool attached_through_usb(const fs::path& entry, const fs::path& devices_root) {
  std::error_code ec;
  fs::path dir = fs::canonical(entry / "device", ec);
  if (ec) return false;
  const std::string inside = devices_root.string() + "/";
  while (dir.string().rfind(inside, 0) == 0) {
    if (is_usb_device(dir)) return true;
    dir = dir.parent_path();
  }
  return false;
}

std::string without_commas(std::string text) {
  std::erase(text, ',');
  return text;
}

}  // namespace

std::vector<I2cBus> list_i2c_buses(const std::string& sysfs_root, const std::string& dev_root) {
  std::vector<I2cBus> buses;
  std::error_code ec;
  const fs::path root = fs::canonical(sysfs_root, ec);
  if (ec) return buses;
  const fs::path devices_root = root / "devices";
  fs::directory_iterator it(root / "class" / "i2c-dev", ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string entry_name = it->path().filename().string();
    const int number = bus_number(entry_name);
    if (number < 0 || entry_name.rfind("i2c-", 0) != 0) continue;
    I2cBus bus;
    bus.number = number;
    bus.node = (fs::path(dev_root) / entry_name).string();
    bus.sysfs_entry = it->path().string();
    bus.adapter = first_line(it->path() / "name");
    if (bus.adapter.empty()) bus.adapter = first_line(it->path() / "device" / "name");
    bus.name = without_commas(bus.adapter.empty() ? entry_name : entry_name + " " + bus.adapter);
    bus.usb = attached_through_usb(it->path(), devices_root);
    buses.push_back(std::move(bus));
  }
  std::sort(buses.begin(), buses.end(),
            [](const I2cBus& a, const I2cBus& b) { return a.number < b.number; });
  return buses;
}

std::vector<I2cBus> buses_matching(const std::vector<I2cBus>& buses, const std::string& spec) {
  std::vector<I2cBus> found;
  if (spec.empty()) return found;
  const auto keep = [&](auto&& pred) {
    for (const I2cBus& b : buses)
      if (pred(b)) found.push_back(b);
    return !found.empty();
  };
  if (spec.find('/') != std::string::npos) {
    const fs::path wanted = fs::path(spec).lexically_normal();
    keep([&](const I2cBus& b) { return fs::path(b.node).lexically_normal() == wanted; });
    return found;
  }
  const int number = bus_number(spec);
  if (number >= 0 && keep([&](const I2cBus& b) { return b.number == number; })) return found;
  keep([&](const I2cBus& b) { return b.adapter == spec || b.name == spec; });
  return found;
}

std::string describe_buses(const std::vector<I2cBus>& buses) {
  std::string text;
  for (const I2cBus& b : buses) {
    if (!text.empty()) text += ", ";
    text += b.node + " \"" + b.adapter + "\"";
    if (b.usb) text += " (USB)";
  }
  return text;
}

}  // namespace qlm
