/*
 * Plugs an emulated bridge into the running kernel and finds through sysfs where it ended up, with
 * the serial number as the key. Construction and replug() share one path, which plugs a new device
 * over the same model and bus, then polls until the nodes exist. Success shows as a filled
 * hidraw_, which ready() tests; failure leaves it empty and the reason in error_.
 */
#include "plugged_bridge.h"

#include <filesystem>
#include <fstream>
#include <thread>

#include "cp2112_model.h"
#include "mcp2221_model.h"

namespace qlm::vm {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The timeout message in plug_and_wait() spells out 10 s, so change both together.
constexpr auto kBindTimeout = 10s;

// The HID device directory whose uevent carries HID_UNIQ=serial.
std::optional<fs::path> hid_device(const std::string& serial) {
  // With an error code, a directory that cannot be opened gives an empty loop instead of an
  // exception.
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator("/sys/bus/hid/devices", ec)) {
    std::ifstream uevent(e.path() / "uevent");
    for (std::string line; std::getline(uevent, line);)
      if (line == "HID_UNIQ=" + serial) return fs::canonical(e.path(), ec);
  }
  return std::nullopt;
}

std::string first_entry(const fs::path& dir, const std::string& prefix) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0) return name;
  }
  return {};
}

}  // namespace

PluggedBridge::PluggedBridge(BridgeKind kind, std::string serial)
    : kind_(kind), serial_(std::move(serial)) {
  if (kind == BridgeKind::kCp2112)
    model_ = std::make_unique<emu::Cp2112Model>(bus_);
  else
    model_ = std::make_unique<emu::Mcp2221Model>(bus_);
  // Added before plugging, so that the chip is there once the kernel can reach the bus.
  bus_.add_chip(kChip);
  plug_and_wait();
}

PluggedBridge::~PluggedBridge() {
  // device_ is null after unplug() has handed it to its thread.
  if (device_) device_->unplug();
}

bool PluggedBridge::plug_and_wait() {
  // Old results go first, so that a failed replug does not look ready with the former node.
  hidraw_.clear();
  i2c_bus_ = -1;
  device_ = std::make_unique<emu::UhidBridge>(*model_, serial_);
  if (!device_->plug(error_)) return false;
  const auto deadline = std::chrono::steady_clock::now() + kBindTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (const std::optional<fs::path> dev = hid_device(serial_); dev && fs::exists(*dev / "driver")) {
      const std::string raw = first_entry(*dev / "hidraw", "hidraw");
      const std::string i2c = first_entry(*dev, "i2c-");
      // Only a CP2112 has to wait for an adapter. The sysfs entry alone is not enough, as programs
      // open the node in /dev.
      const bool adapter_done = kind_ != BridgeKind::kCp2112 || (!i2c.empty() && fs::exists("/dev/" + i2c));
      if (!raw.empty() && fs::exists("/dev/" + raw) && adapter_done) {
        hidraw_ = "/dev/" + raw;
        // "i2c-7" without its first four characters gives 7.
        if (!i2c.empty()) i2c_bus_ = std::stoi(i2c.substr(4));
        return true;
      }
    }
    std::this_thread::sleep_for(10ms);
  }
  error_ = "the kernel did not bind the emulated bridge " + serial_ + " within 10 s";
  return false;
}

std::string PluggedBridge::listed_name() const {
  return std::string(kind_ == BridgeKind::kCp2112 ? "CP2112 " : "MCP2221 ") + serial_ + " on " + hidraw_;
}

std::future<void> PluggedBridge::unplug() {
  // The thread shares ownership of the device, so it may outlive this object.
  std::shared_ptr<emu::UhidBridge> device(std::move(device_));
  hidraw_.clear();
  // Detached, so that a test whose backend never lets go fails instead of
  // hanging in a future's destructor. The thread touches only the uhid fd.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> removed = done->get_future();
  std::thread([device, done] {
    device->unplug();
    done->set_value();
  }).detach();
  return removed;
}

bool PluggedBridge::replug() { return plug_and_wait(); }

// Asks sysfs afresh, so it can stay true after unplug() until the removal is through, while
// ready() is already false.
bool PluggedBridge::present() const { return hid_device(serial_).has_value(); }

}  // namespace qlm::vm
