#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kernel_adapter.h"

namespace qlm::hid {

namespace {

constexpr unsigned kI2cDevMajor = 89;

}  // namespace

std::optional<std::string> KernelAdapter::node_of(const std::string& hid_path) {
  namespace fs = std::filesystem;
  const std::string prefix = "/dev/";
  if (hid_path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const std::string hidraw = hid_path.substr(prefix.size());
  std::error_code ec;
  // /sys/class/hidraw/hidrawN/device is the HID device; the bridge driver's
  // adapter is its child i2c-M.
  const fs::path device = fs::canonical("/sys/class/hidraw/" + hidraw + "/device", ec);
  if (ec) return std::nullopt;
  for (const fs::directory_entry& e : fs::directory_iterator(device, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("i2c-", 0) != 0) continue;
    const std::string node = prefix + name;
    struct stat st {};
    if (::stat(node.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) == kI2cDevMajor)
      return node;
  }
  return std::nullopt;
}

bool KernelAdapter::held_elsewhere(const std::string& node) {
  // /proc/locks names each lock's file by filesystem device and inode; an
  // exclusive flock taken to test would collide with another program's open.
  struct stat st {};
  if (::stat(node.c_str(), &st) != 0) return false;
  char file[64];
  std::snprintf(file, sizeof file, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, pid, id;
    fields >> number >> kind;
    if (kind == "->") fields >> kind;  // a waiter
    fields >> mode >> access >> pid >> id;
    if (kind == "FLOCK" && id == file) return true;
  }
  return false;
}

KernelAdapter::Result KernelAdapter::lock(const std::string& node, std::string& error) {
  unlock();
  const int fd = ::open(node.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = "cannot open " + node + ": " + std::strerror(errno);
    return Result::kFailed;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return Result::kHeldElsewhere;
    error = "cannot lock " + node + ": " + std::strerror(err);
    return Result::kFailed;
  }
  fd_ = fd;
  node_ = node;
  return Result::kLocked;
}

void KernelAdapter::unlock() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  node_.clear();
}

bool KernelAdapter::present() const {
  if (node_.empty()) return true;
  // i2c-dev removes the class entry as soon as the adapter is being deleted,
  // before the kernel waits for the last open node to close.
  const std::string entry = "/sys/class/i2c-dev/" + node_.substr(node_.rfind('/') + 1);
  return ::access(entry.c_str(), F_OK) == 0;
}

}  // namespace qlm::hid
