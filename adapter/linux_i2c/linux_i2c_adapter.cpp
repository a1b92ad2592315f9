#include "linux_i2c_adapter.h"

#include <fcntl.h>
#include <linux/i2c.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "adapter_error.h"
#include "linux_i2c_enumeration.h"
#include "smbus_transport.h"

namespace qlm {

namespace {

constexpr const char* kUdevRule = "70-qlm6610-usb-i2c.rules";

// Largest 7-bit address a device may have; 0x78..0x7F are reserved.
constexpr int kHighestAddress = 0x77;
// Status of PostWriteStatus before any word write since the open.
constexpr int16_t kNoWordWrite = ENODATA;

constexpr unsigned long kByteDataFuncs = I2C_FUNC_SMBUS_READ_BYTE_DATA | I2C_FUNC_SMBUS_WRITE_BYTE_DATA;

int16_t status_of(int err) { return static_cast<int16_t>(err > 0 && err < 0x7FFF ? err : EIO); }

class LinuxI2cAdapter final : public AdapterControl {
 public:
  LinuxI2cAdapter(LinuxI2cSettings settings, std::unique_ptr<SmbusTransport> transport)
      : settings_(std::move(settings)), transport_(std::move(transport)) {}
  ~LinuxI2cAdapter() override { CloseDevices(); }

  void ListFreeDevices(int32_t, int32_t& count, std::string& names) override {
    count = 0;
    names.clear();
    const std::vector<I2cBus> buses = candidates();
    if (buses.empty()) explain_empty_list();
    std::vector<const I2cBus*> held;
    for (const I2cBus& bus : buses) {
      if (!is_free(bus)) {
        held.push_back(&bus);
        continue;
      }
      if (count++ > 0) names += ',';
      names += bus.name;
    }
    // Every bridge is taken: say by whom rather than that there is none.
    if (count == 0)
      for (const I2cBus* bus : held) say(in_use_text(*bus), bus->node);
  }

  int16_t OpenDeviceByName(const std::string& name) override {
    CloseDevices();
    const std::vector<I2cBus> buses = candidates();
    const auto it = std::find_if(buses.begin(), buses.end(),
                                 [&](const I2cBus& b) { return b.name == name; });
    if (it == buses.end()) {
      say("no I2C bridge named \"" + name + "\"", name);
      return ENOENT;
    }
    const int fd = ::open(it->node.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      const int err = errno;
      explain_open_failure(*it, err);
      return status_of(err);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      if (err == EWOULDBLOCK)
        say(in_use_text(*it), it->node);
      else
        say("cannot lock " + it->node + ": " + std::strerror(err), it->node);
      return status_of(err);
    }
    unsigned long funcs = 0;
    const int r = transport_->functionality(fd, funcs);
    if (r < 0 || (funcs & kByteDataFuncs) != kByteDataFuncs) {
      ::close(fd);
      say(it->node + " (" + it->adapter + ") cannot do SMBus byte-data reads and writes", it->node);
      return status_of(r < 0 ? -r : EOPNOTSUPP);
    }
    fd_ = fd;
    funcs_ = funcs;
    bus_ = *it;
    slave_ = -1;
    gone_ = false;
    last_word_write_ = kNoWordWrite;
    return 0;
  }

  void CloseDevices() override {
    if (fd_ >= 0) {
      ::flock(fd_, LOCK_UN);
      ::close(fd_);
    }
    fd_ = -1;
    slave_ = -1;
    gone_ = false;
  }

  int16_t MiscCommand(int32_t code, int16_t address, int16_t reg, int16_t& data) override {
    if (code == kMiscEepromSupply) return 0;  // the bridges have no EEPROM supply: nothing to send
    if (code != kMiscByteWrite && code != kMiscByteRead) return EINVAL;
    if (reg < 0 || reg > 0xFF) return EINVAL;
    if (code == kMiscByteWrite && (data < 0 || data > 0xFF)) return EINVAL;
    const unsigned long func = code == kMiscByteRead ? I2C_FUNC_SMBUS_READ_BYTE_DATA
                                                     : I2C_FUNC_SMBUS_WRITE_BYTE_DATA;
    if (const int16_t status = address_device(address, func); status != 0) return status;
    const uint8_t r8 = static_cast<uint8_t>(reg);
    const int r = code == kMiscByteRead
                      ? transport_->read_byte_data(fd_, r8)
                      : transport_->write_byte_data(fd_, r8, static_cast<uint8_t>(data));
    if (r < 0) return transfer_failed(-r);
    if (code == kMiscByteRead) data = static_cast<int16_t>(r & 0xFF);
    return 0;
  }

  int16_t SMBusWriteWord(int16_t command, int16_t word, int16_t target) override {
    last_word_write_ = write_word(command, word, target);
    return last_word_write_;
  }

  int16_t SMBusReadWord(int16_t command, int16_t& word, int16_t target) override {
    if (command < 0 || command > 0xFF) return EINVAL;
    if (const int16_t s = address_device(target, I2C_FUNC_SMBUS_READ_WORD_DATA); s != 0) return s;
    const int r = transport_->read_word_data(fd_, static_cast<uint8_t>(command));
    if (r < 0) return transfer_failed(-r);
    word = static_cast<int16_t>(static_cast<uint16_t>(r));
    return 0;
  }

  int16_t SMBusWriteBlock(int16_t command, const std::vector<uint8_t>& bytes, int16_t length,
                          int16_t target) override {
    if (command < 0 || command > 0xFF) return EINVAL;
    if (length < 0 || length > I2C_SMBUS_BLOCK_MAX || static_cast<std::size_t>(length) > bytes.size())
      return EINVAL;
    if (const int16_t s = address_device(target, I2C_FUNC_SMBUS_WRITE_BLOCK_DATA); s != 0) return s;
    const int r = transport_->write_block_data(fd_, static_cast<uint8_t>(command),
                                               static_cast<uint8_t>(length), bytes.data());
    return r < 0 ? transfer_failed(-r) : 0;
  }

  int16_t SMBusReadBlock(int16_t command, std::vector<uint8_t>& buffer, int16_t& length,
                         int16_t target) override {
    if (command < 0 || command > 0xFF) return EINVAL;
    if (const int16_t s = address_device(target, I2C_FUNC_SMBUS_READ_BLOCK_DATA); s != 0) return s;
    uint8_t block[I2C_SMBUS_BLOCK_MAX] = {};
    const int r = transport_->read_block_data(fd_, static_cast<uint8_t>(command), block);
    if (r < 0) return transfer_failed(-r);
    const int n = std::min(r, I2C_SMBUS_BLOCK_MAX);
    if (buffer.size() < static_cast<std::size_t>(n)) buffer.resize(kBlockBufferSize);
    std::copy(block, block + n, buffer.begin());
    length = static_cast<int16_t>(n);
    return 0;
  }

  int16_t PostWriteStatus() override {
    raise_if_gone();
    return last_word_write_;
  }

 private:
  void say(const std::string& text, const std::string& detail,
           AdapterNotice::Kind kind = AdapterNotice::Kind::kDiagnostic) const {
    if (settings_.notices) settings_.notices(AdapterNotice{kind, text, detail});
  }

  static std::string in_use_text(const I2cBus& bus) {
    return bus.node + " (" + bus.adapter + ") is in use by another program";
  }

  // USB buses, or the one bus that --bus named.
  std::vector<I2cBus> candidates() const {
    std::vector<I2cBus> buses = list_i2c_buses(settings_.sysfs_root, settings_.dev_root);
    if (!settings_.bus.empty()) {
      buses = buses_matching(buses, settings_.bus);
      if (buses.size() > 1) buses.clear();
      return buses;
    }
    std::erase_if(buses, [](const I2cBus& b) { return !b.usb; });
    return buses;
  }

  // Free unless another open file holds the lock. A node this backend cannot
  // even open stays listed, so that the open explains why.
  bool is_free(const I2cBus& bus) const {
    if (fd_ >= 0 && bus.number == bus_.number) return true;
    const int fd = ::open(bus.node.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return true;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);  // also drops the probe's lock
    return free;
  }

  // Debian loads no i2c-dev by itself, so a plugged bridge has no node until
  // someone does.
  void explain_empty_list() {
    if (!settings_.bus.empty()) return;  // resolve_bus has spoken
    const std::vector<I2cBus> all = list_i2c_buses(settings_.sysfs_root, settings_.dev_root);
    if (all.empty())
      say("no I2C buses in " + settings_.sysfs_root +
              "/class/i2c-dev: is the i2c-dev module loaded? ('sudo modprobe i2c-dev')",
          settings_.sysfs_root);
    else
      say("no USB I2C bridge found; other buses (--bus names one): " + describe_buses(all),
          settings_.sysfs_root);
  }

  void explain_open_failure(const I2cBus& bus, int err) {
    say("cannot open " + bus.node + " (" + bus.adapter + "): " + std::strerror(err), bus.node);
    if (err == EACCES || err == EPERM)
      say(std::string("to let the logged-in user use USB I2C bridges, install the udev rule ") +
              kUdevRule + " (the project's install step puts it in /etc/udev/rules.d), then run " +
              "'sudo udevadm control --reload && sudo udevadm trigger' or replug the bridge;" +
              " or add yourself to the i2c group ('sudo usermod -aG i2c $USER') and log in again",
          bus.node);
  }

  void raise_if_gone() const {
    if (gone_) throw AdapterError(bus_label() + " is gone");
  }

  std::string bus_label() const { return "i2c-" + std::to_string(bus_.number); }

  // Validates the bus address value (the 7-bit address shifted left by one) and
  // makes it the node's slave address. 0 is the general call and is never sent;
  // the function bit must be among the adapter's.
  int16_t address_device(int16_t address, unsigned long func) {
    raise_if_gone();
    if (fd_ < 0) return EBADF;
    const int seven_bit = address >> 1;
    if (address < 0 || seven_bit == 0 || seven_bit > kHighestAddress) return EINVAL;
    if ((funcs_ & func) == 0) return EOPNOTSUPP;
    if (seven_bit != slave_) {
      // Not forced: a kernel driver bound to the address keeps it (EBUSY).
      if (const int r = transport_->set_slave(fd_, seven_bit); r < 0) {
        slave_ = -1;
        return transfer_failed(-r);
      }
      slave_ = seven_bit;
    }
    return 0;
  }

  int16_t write_word(int16_t command, int16_t word, int16_t target) {
    if (command < 0 || command > 0xFF) return EINVAL;
    if (const int16_t s = address_device(target, I2C_FUNC_SMBUS_WRITE_WORD_DATA); s != 0) return s;
    const int r = transport_->write_word_data(fd_, static_cast<uint8_t>(command),
                                              static_cast<uint16_t>(word));
    return r < 0 ? transfer_failed(-r) : 0;
  }

  // A chip that does not answer gives ENXIO, ENODEV, EREMOTEIO, ...: a plain
  // status. The same codes come when the bridge itself was pulled out, so the
  // node is checked: gone when its sysfs entry vanished or it no longer answers
  // the functionality query.
  int16_t transfer_failed(int err) {
    if (err == ESHUTDOWN || !node_present()) {
      gone_ = true;
      raise_if_gone();
    }
    return status_of(err);
  }

  bool node_present() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || ::access(bus_.sysfs_entry.c_str(), F_OK) != 0) return false;
    unsigned long funcs = 0;
    return transport_->functionality(fd_, funcs) >= 0;
  }

  LinuxI2cSettings settings_;
  std::unique_ptr<SmbusTransport> transport_;
  int fd_ = -1;
  unsigned long funcs_ = 0;
  I2cBus bus_;
  int slave_ = -1;
  bool gone_ = false;
  int16_t last_word_write_ = kNoWordWrite;
};

}  // namespace

bool resolve_bus(LinuxI2cSettings& settings, std::string& error) {
  if (settings.bus.empty()) return true;
  const std::vector<I2cBus> buses = list_i2c_buses(settings.sysfs_root, settings.dev_root);
  const std::vector<I2cBus> found = buses_matching(buses, settings.bus);
  if (found.size() == 1) {
    settings.bus = found.front().node;
    return true;
  }
  if (found.empty()) {
    error = "no I2C bus matches \"" + settings.bus + "\"; ";
    error += buses.empty() ? "found no I2C buses in " + settings.sysfs_root +
                                 "/class/i2c-dev (is the i2c-dev module loaded? 'sudo modprobe i2c-dev')"
                           : "found: " + describe_buses(buses);
  } else {
    error = "\"" + settings.bus + "\" matches " + std::to_string(found.size()) +
            " I2C buses: " + describe_buses(found) + "; name one by its node or number";
  }
  return false;
}

std::unique_ptr<AdapterControl> make_linux_i2c_adapter(const LinuxI2cSettings& settings) {
  return make_linux_i2c_adapter(settings, make_i2c_dev_transport());
}

std::unique_ptr<AdapterControl> make_linux_i2c_adapter(const LinuxI2cSettings& settings,
                                                       std::unique_ptr<SmbusTransport> transport) {
  return std::make_unique<LinuxI2cAdapter>(settings, std::move(transport));
}

}  // namespace qlm
