#pragma once
// An emulated bridge plugged into the VM's kernel through /dev/uhid, with a
// chip at 0x05, and where the kernel put it: its hidraw node and, for a
// CP2112 under hid-cp2112, the kernel's own I2C adapter.
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "chip_bus.h"
#include "bridge_model.h"
#include "uhid_bridge.h"

namespace qlm::vm {

enum class BridgeKind { kCp2112, kMcp2221 };
inline void PrintTo(BridgeKind k, std::ostream* os) { *os << (k == BridgeKind::kCp2112 ? "CP2112" : "MCP2221"); }

class PluggedBridge {
 public:
  static constexpr int kChip = 0x05;

  // Plugs the bridge in and waits until the kernel's driver has bound it.
  PluggedBridge(BridgeKind kind, std::string serial);
  ~PluggedBridge();

  bool ready() const { return !hidraw_.empty(); }
  const std::string& error() const { return error_; }
  emu::ChipBus& bus() { return bus_; }
  emu::BridgeModel& model() { return *model_; }
  BridgeKind kind() const { return kind_; }
  const std::string& serial() const { return serial_; }
  const std::string& hidraw() const { return hidraw_; }  // /dev/hidrawN
  int i2c_bus() const { return i2c_bus_; }               // -1: the kernel offers no adapter
  std::string i2c_node() const { return "/dev/i2c-" + std::to_string(i2c_bus_); }
  // The name the HID backend lists the bridge by.
  std::string listed_name() const;

  // Pulls the plug. The kernel may wait for programs that hold the bridge's
  // adapter open, so this returns at once; the future ends with the removal.
  std::future<void> unplug();
  // Plugs the same bridge (same serial number) in again and waits for it.
  bool replug();
  // Whether the kernel still shows the HID device.
  bool present() const;

 private:
  bool plug_and_wait();

  BridgeKind kind_;
  std::string serial_;
  emu::ChipBus bus_;
  std::unique_ptr<emu::BridgeModel> model_;
  std::unique_ptr<emu::UhidBridge> device_;
  std::string hidraw_;
  int i2c_bus_ = -1;
  std::string error_;
};

}  // namespace qlm::vm
