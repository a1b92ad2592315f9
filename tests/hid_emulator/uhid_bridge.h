#pragma once
// Puts a BridgeModel on the kernel's HID bus through /dev/uhid, as a USB
// device with the model's vendor and product id, and answers the kernel's
// requests from a thread of its own until unplugged. Linux only, root only.
#include <atomic>
#include <string>
#include <thread>

#include "bridge_model.h"

namespace qlm::emu {

class UhidBridge {
 public:
  // `serial` becomes the HID uniq string (hidapi's serial number).
  UhidBridge(BridgeModel& model, std::string serial);
  ~UhidBridge();
  UhidBridge(const UhidBridge&) = delete;
  UhidBridge& operator=(const UhidBridge&) = delete;

  // Creates the device; false with `error` set when /dev/uhid refuses.
  bool plug(std::string& error);
  // Removes the device, as pulling the USB plug does. Harmless when unplugged.
  void unplug();
  bool plugged() const { return fd_ >= 0; }
  // Events that could not be answered (a reply the kernel refused, ...).
  int errors() const { return errors_; }
  // Every report in and out on standard error, in hex (slow: debugging only).
  void set_verbose(bool verbose) { verbose_ = verbose; }

 private:
  void serve();
  bool handle_event();
  bool send(const void* event, std::size_t size);

  BridgeModel& model_;
  std::string serial_;
  int fd_ = -1;
  int stop_[2] = {-1, -1};
  std::thread thread_;
  std::atomic<int> errors_{0};
  bool verbose_ = false;
};

}  // namespace qlm::emu
