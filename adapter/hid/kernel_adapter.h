#pragma once
// The kernel's own I2C adapter for the same bridge. On Linux, hid-cp2112 (and
// hid-mcp2221) register one, which i2c-dev exposes as /dev/i2c-N; a program
// using it meanwhile would put its reports between ours. The backend locks
// that node as the i2c-dev backend does (flock), so that a panel on the
// i2c-dev backend leaves the bridge alone. Elsewhere there is none.
#include <optional>
#include <string>

namespace qlm::hid {

class KernelAdapter {
 public:
  KernelAdapter() = default;
  ~KernelAdapter() { unlock(); }
  KernelAdapter(const KernelAdapter&) = delete;
  KernelAdapter& operator=(const KernelAdapter&) = delete;

  // The i2c-dev node of the bridge at hidapi path `hid_path`, if any.
  static std::optional<std::string> node_of(const std::string& hid_path);
  // Whether another open file holds the flock on `node`; takes no lock itself.
  static bool held_elsewhere(const std::string& node);

  enum class Result { kLocked, kHeldElsewhere, kFailed };
  Result lock(const std::string& node, std::string& error);
  void unlock();
  bool locked() const { return !node_.empty(); }
  // False once the locked adapter is on its way out: the bridge was pulled,
  // and the kernel waits for this open node before it can finish.
  bool present() const;

 private:
  int fd_ = -1;
  std::string node_;
};

}  // namespace qlm::hid
