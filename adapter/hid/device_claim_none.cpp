// Systems without POSIX file locks: the claim is empty.
#include "device_claim.h"

namespace qlm::hid {

DeviceClaim::Result DeviceClaim::claim(const std::string& path, std::string&) {
  path_ = path;
  return Result::kClaimed;
}

void DeviceClaim::release() { path_.clear(); }

bool DeviceClaim::held_elsewhere(const std::string&) { return false; }

}  // namespace qlm::hid
