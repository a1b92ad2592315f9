#pragma once
// An advisory claim on an open bridge, so that a second panel (or another
// program that asks first) leaves it alone. Where the bridge is a device file
// (hidraw on Linux, uhid on the BSDs) the claim is a write lock on that file,
// which a lister can test without taking it; elsewhere the claim is empty
// (macOS's hidapi opens devices exclusively by itself).
#include <string>

namespace qlm::hid {

class DeviceClaim {
 public:
  DeviceClaim() = default;
  ~DeviceClaim() { release(); }
  DeviceClaim(const DeviceClaim&) = delete;
  DeviceClaim& operator=(const DeviceClaim&) = delete;

  enum class Result { kClaimed, kHeldElsewhere, kFailed };
  // kFailed with `error` set when the file cannot be opened for the lock.
  Result claim(const std::string& path, std::string& error);
  void release();
  bool holds(const std::string& path) const { return fd_ >= 0 && path == path_; }

  // Whether another open file holds a claim on `path`; takes no lock itself.
  static bool held_elsewhere(const std::string& path);

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace qlm::hid
