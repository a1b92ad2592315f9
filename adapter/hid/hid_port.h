#pragma once
// The HID devices the backend talks to: a list of devices by vendor and
// product id, and one open device's reports. hidapi or Windows' HID API
// provide the real ones; tests put emulated bridges behind the same interface.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qlm::hid {

class HidPort {
 public:
  virtual ~HidPort() = default;
  // Each returns the bytes moved, or -1 when the device could not be reached
  // (error() says why). Byte 0 of a report is its report id, 0 for a device
  // without numbered reports.
  virtual int write(std::span<const uint8_t> report) = 0;
  // An input report; 0 when none came within timeout_ms (0: do not wait).
  virtual int read(std::span<uint8_t> into, int timeout_ms) = 0;
  // into[0] holds the id of the feature report to get.
  virtual int get_feature(std::span<uint8_t> into) = 0;
  virtual int send_feature(std::span<const uint8_t> report) = 0;
  virtual std::string error() = 0;
};

struct HidDeviceInfo {
  uint16_t vendor = 0;
  uint16_t product = 0;
  std::string path;    // what open() takes: /dev/hidrawN on Linux
  std::string serial;  // may be empty
};

class HidSystem {
 public:
  virtual ~HidSystem() = default;
  virtual std::vector<HidDeviceInfo> devices(uint16_t vendor, uint16_t product) = 0;
  // Nothing, with `error` set, when the device cannot be opened.
  virtual std::unique_ptr<HidPort> open(const std::string& path, std::string& error) = 0;
  // Why this system has no devices at all (its library could not be
  // loaded), or nothing when it works.
  virtual std::string unavailable() const { return {}; }
};

// The system's HID devices: hidapi (its hidraw backend on Linux), or on
// Windows the system's own HID API.
std::unique_ptr<HidSystem> make_hid_system();

}  // namespace qlm::hid
