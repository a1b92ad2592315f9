// Systems whose kernel offers no I2C adapter of its own for a HID bridge.
#include "kernel_adapter.h"

namespace qlm::hid {

std::optional<std::string> KernelAdapter::node_of(const std::string&) { return std::nullopt; }
bool KernelAdapter::held_elsewhere(const std::string&) { return false; }
KernelAdapter::Result KernelAdapter::lock(const std::string&, std::string&) { return Result::kLocked; }
void KernelAdapter::unlock() {}
bool KernelAdapter::present() const { return true; }

}  // namespace qlm::hid
