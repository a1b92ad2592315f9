#include "linux_i2c_adapter.h"

#include <fcntl.h>
#include <linux/i2c.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <optional>

#include "adapter_error.h"
#include "bus_notices.h"
#include "linux_i2c_enumeration.h"
#include "node_lock.h"
#include "smbus_transport.h"
#include "stuck_bus_guard.h"
#include "transfer_arguments.h"

namespace qlm {

namespace {

namespace say = bus_notices;

// Status of PostWriteStatus before any word write since the open.
constexpr int16_t kNoWordWrite = ENODATA;

// The kernel's block buffer is the interface's block limit.
static_assert(kSmbusBlockMax == I2C_SMBUS_BLOCK_MAX);

constexpr unsigned long kByteDataFuncs = I2C_FUNC_SMBUS_READ_BYTE_DATA | I2C_FUNC_SMBUS_WRITE_BYTE_DATA;

int16_t status_of(int err) { return static_cast<int16_t>(err > 0 && err < 0x7FFF ? err : EIO); }

// The coarse monotonic clock: a few ms of resolution is plenty for probe and
// presence intervals of 200 ms and more, and it is read without a time-stamp
// counter, which costs more than a byte transfer under emulation.
uint64_t steady_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev;
}

class LinuxI2cAdapter final : public AdapterControl {
 public:
  LinuxI2cAdapter(LinuxI2cSettings settings, std::unique_ptr<SmbusTransport> transport)
      : settings_(std::move(settings)), transport_(std::move(transport)) {
    if (!settings_.clock_ms) settings_.clock_ms = steady_ms;
  }
  ~LinuxI2cAdapter() override { CloseDevices(); }

  void ListFreeDevices(int32_t, int32_t& count, std::string& names) override {
    count = 0;
    names.clear();
    listed_free_.clear();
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
      listed_free_.push_back(bus.name);
    }
    // Every bridge is taken: say by whom rather than that there is none.
    if (count == 0)
      for (const I2cBus* bus : held) tell(say::in_use(*bus));
  }

  int16_t OpenDeviceByName(const std::string& name) override {
    CloseDevices();
    const std::vector<I2cBus> buses = candidates();
    const auto it = std::find_if(buses.begin(), buses.end(),
                                 [&](const I2cBus& b) { return b.name == name; });
    if (it == buses.end()) {
      tell(say::no_bridge_named(name));
      return ENOENT;
    }
    const int err = open_bus(*it, true);
    if (err == 0) last_word_write_ = kNoWordWrite;
    if (err != EWOULDBLOCK) return status_of_open(err);
    // Free when listed, taken since by another program: the next free
    // bridge of that list will do as well.
    const auto listed = std::find(listed_free_.begin(), listed_free_.end(), name);
    if (listed == listed_free_.end()) return status_of_open(err);
    for (auto next = listed + 1; next != listed_free_.end(); ++next) {
      const auto bus = std::find_if(buses.begin(), buses.end(),
                                    [&](const I2cBus& b) { return b.name == *next; });
      if (bus != buses.end() && open_bus(*bus, false) == 0) {
        last_word_write_ = kNoWordWrite;
        tell(say::taken_in_between(*it, *bus));
        return 0;
      }
    }
    return status_of_open(err);
  }

  void CloseDevices() override {
    close_node();
    gone_ = false;
    guard_.reset();
  }

  int16_t MiscCommand(int32_t code, int16_t address, int16_t reg, int16_t& data) override {
    if (code == kMiscEepromSupply) return 0;  // the bridges have no EEPROM supply: nothing to send
    if (const int16_t s = check_byte_transfer(code, reg, data); s != 0) return s;
    const unsigned long func = code == kMiscByteRead ? I2C_FUNC_SMBUS_READ_BYTE_DATA
                                                     : I2C_FUNC_SMBUS_WRITE_BYTE_DATA;
    if (const int16_t status = address_device(address, func); status != 0) return status;
    const uint8_t r8 = static_cast<uint8_t>(reg);
    const int r = on_bus([&] {
      return code == kMiscByteRead ? transport_->read_byte_data(fd_, r8)
                                   : transport_->write_byte_data(fd_, r8, static_cast<uint8_t>(data));
    });
    if (r < 0) return status_of(-r);
    if (code == kMiscByteRead) data = static_cast<int16_t>(r & 0xFF);
    return 0;
  }

  int16_t SMBusWriteWord(int16_t command, int16_t word, int16_t target) override {
    last_word_write_ = write_word(command, word, target);
    return last_word_write_;
  }

  int16_t SMBusReadWord(int16_t command, int16_t& word, int16_t target) override {
    if (const int16_t s = check_command_byte(command); s != 0) return s;
    if (const int16_t s = address_device(target, I2C_FUNC_SMBUS_READ_WORD_DATA); s != 0) return s;
    const int r = on_bus([&] { return transport_->read_word_data(fd_, static_cast<uint8_t>(command)); });
    if (r < 0) return status_of(-r);
    word = static_cast<int16_t>(static_cast<uint16_t>(r));
    return 0;
  }

  int16_t SMBusWriteBlock(int16_t command, const std::vector<uint8_t>& bytes, int16_t length,
                          int16_t target) override {
    if (const int16_t s = check_block_write(command, length, bytes.size()); s != 0) return s;
    if (const int16_t s = address_device(target, I2C_FUNC_SMBUS_WRITE_BLOCK_DATA); s != 0) return s;
    const int r = on_bus([&] {
      return transport_->write_block_data(fd_, static_cast<uint8_t>(command),
                                          static_cast<uint8_t>(length), bytes.data());
    });
    return r < 0 ? status_of(-r) : 0;
  }

  int16_t SMBusReadBlock(int16_t command, std::vector<uint8_t>& buffer, int16_t& length,
                         int16_t target) override {
    if (const int16_t s = check_command_byte(command); s != 0) return s;
    if (const int16_t s = address_device(target, I2C_FUNC_SMBUS_READ_BLOCK_DATA); s != 0) return s;
    uint8_t block[kSmbusBlockMax] = {};
    const int r = on_bus([&] {
      return transport_->read_block_data(fd_, static_cast<uint8_t>(command), block);
    });
    if (r < 0) return status_of(-r);
    const int n = std::min(r, static_cast<int>(kSmbusBlockMax));
    if (buffer.size() < static_cast<std::size_t>(n)) buffer.resize(kBlockBufferSize);
    std::copy(block, block + n, buffer.begin());
    length = static_cast<int16_t>(n);
    return 0;
  }

  int16_t PostWriteStatus() override {
    check_bridge();
    return last_word_write_;
  }

 private:
  void tell(const AdapterNotice& notice) const {
    if (settings_.notices) settings_.notices(notice);
  }

  // The bridges, or the one bus that --bus named.
  std::vector<I2cBus> candidates() const {
    std::vector<I2cBus> buses = list_i2c_buses(settings_.sysfs_root, settings_.dev_root);
    if (!settings_.bus.empty()) {
      buses = buses_matching(buses, settings_.bus);
      if (buses.size() > 1) buses.clear();
      return buses;
    }
    std::erase_if(buses, [](const I2cBus& b) { return !b.bridge(); });
    return buses;
  }

  // Free unless some open file holds its lock; asked of the kernel's lock
  // table, since trying the lock would make another program's open fail
  // while it is held. A node that cannot be looked at stays listed, so that
  // the open explains why.
  bool is_free(const I2cBus& bus) const {
    if (fd_ >= 0 && bus.number == bus_.number) return true;
    return !node_locked(bus.node);
  }

  // Debian loads no i2c-dev by itself, so a plugged bridge has no node until
  // someone does.
  void explain_empty_list() {
    if (!settings_.bus.empty()) return;  // resolve_bus has spoken
    const std::vector<I2cBus> all = list_i2c_buses(settings_.sysfs_root, settings_.dev_root);
    tell(all.empty() ? say::no_buses(settings_.sysfs_root) : say::no_bridge(settings_.sysfs_root, all));
  }

  static int16_t status_of_open(int err) { return err == 0 ? 0 : status_of(err); }

  // Opens and locks `bus` and checks that it can do what the panel sends;
  // 0 or an errno. With `explain`, a failure is told to the user.
  int open_bus(const I2cBus& bus, bool explain) {
    const auto failed = [&](int err, const AdapterNotice& notice) {
      if (explain) tell(notice);
      return err;
    };
    if (const std::string why = transport_->unavailable(); !why.empty())
      return failed(ELIBACC, say::no_smbus_library(why));
    struct stat before {};
    if (::stat(bus.node.c_str(), &before) != 0) return failed(errno, say::cannot_open(bus, errno));
    // Opening some other device node has effects of its own (a watchdog starts).
    if (!transport_->is_bus_node(before)) return failed(ENODEV, say::not_a_bus_node(bus));
    const int fd = ::open(bus.node.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      const int err = errno;
      if (explain) {
        tell(say::cannot_open(bus, err));
        if (err == EACCES || err == EPERM) tell(say::how_to_get_access(bus));
      }
      return err;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !same_file(before, opened)) {
      ::close(fd);
      return failed(ENODEV, say::not_a_bus_node(bus));
    }
    if (const int err = lock_node(fd); err != 0) {
      ::close(fd);
      return failed(err, err == EWOULDBLOCK ? say::in_use(bus) : say::cannot_lock(bus, err));
    }
    unsigned long funcs = 0;
    const int r = transport_->functionality(fd, funcs);
    if (r < 0 || (funcs & kByteDataFuncs) != kByteDataFuncs) {
      ::close(fd);
      return failed(r < 0 ? -r : EOPNOTSUPP, say::no_byte_data(bus));
    }
    fd_ = fd;
    funcs_ = funcs;
    bus_ = bus;
    slave_ = -1;
    gone_ = false;
    guard_.reset();
    return 0;
  }

  void close_node() {
    if (fd_ >= 0) {
      ::flock(fd_, LOCK_UN);
      ::close(fd_);
    }
    fd_ = -1;
    slave_ = -1;
  }

  std::string bus_label() const { return "i2c-" + std::to_string(bus_.number); }

  // The open bridge was pulled out. Its descriptor goes at once: while it is
  // open the kernel keeps the adapter, which holds up the driver's disconnect.
  void lose_bridge() {
    close_node();
    gone_ = true;
    guard_.reset();
    tell(say::bridge_gone(bus_));
  }

  // Before each call that needs the bus: notices a bridge that was pulled
  // out, reopens the same bridge once it is back, and raises while it is gone.
  // The look into sysfs costs more than a transfer, so it is made at most
  // every kPresenceCheckMs, and the clock read only on every
  // kCallsPerClockLook-th call: a few times a tick, not on each of its 51
  // reads. A transfer that fails looks at once (raise_if_pulled_out).
  void check_bridge() {
    if (fd_ >= 0 && presence_check_due() && ::access(bus_.sysfs_entry.c_str(), F_OK) != 0)
      lose_bridge();
    if (gone_ && !reopen()) throw AdapterError(bus_label() + " is gone");
  }

  bool presence_check_due() {
    if (presence_checked_ms_ && ++calls_since_clock_look_ < kCallsPerClockLook) return false;
    calls_since_clock_look_ = 0;
    const int64_t now = static_cast<int64_t>(settings_.clock_ms());
    if (presence_checked_ms_ && now - *presence_checked_ms_ < kPresenceCheckMs) return false;
    presence_checked_ms_ = now;
    return true;
  }

  // Quietly: until udev has set the new node's permissions an open may fail.
  bool reopen() {
    const I2cBus gone = bus_;
    const std::vector<I2cBus> buses = list_i2c_buses(settings_.sysfs_root, settings_.dev_root);
    const I2cBus* back = same_bridge(buses, gone);
    if (!back || open_bus(*back, false) != 0) return false;
    tell(say::bridge_back(bus_));
    return true;
  }

  // Validates the bus address value (the 7-bit address shifted left by one) and
  // makes it the node's slave address. 0 is the general call and is never sent;
  // the function bit must be among the adapter's.
  int16_t address_device(int16_t address, unsigned long func) {
    check_bridge();
    if (fd_ < 0) return EBADF;
    const std::optional<uint8_t> checked = seven_bit_address(address);
    if (!checked) return kInvalidArgument;
    const int seven_bit = *checked;
    if ((funcs_ & func) == 0) return EOPNOTSUPP;
    if (seven_bit != slave_) {
      // Not forced: a kernel driver bound to the address keeps it (EBUSY).
      if (const int r = transport_->set_slave(fd_, seven_bit); r < 0) {
        slave_ = -1;
        raise_if_pulled_out(-r);
        return status_of(-r);
      }
      slave_ = seven_bit;
    }
    return 0;
  }

  // Runs one transfer on the bus, unless the bus timed out and no probe is
  // due: then it fails at once with the timeout's status. 0 or more, or -errno.
  template <typename Transfer>
  int on_bus(Transfer&& transfer) {
    if (guard_.stuck() && !guard_.may_transfer(settings_.clock_ms())) return -ETIMEDOUT;
    const int r = transfer();
    if (r < 0) raise_if_pulled_out(-r);
    if (r >= 0 && !guard_.stuck()) return r;  // the usual case needs no clock
    switch (guard_.transfer_done(r < 0 ? -r : 0, settings_.clock_ms())) {
      case StuckBusGuard::Change::kStuck: tell(say::bus_not_responding(bus_)); break;
      case StuckBusGuard::Change::kResponding: tell(say::bus_responding(bus_)); break;
      case StuckBusGuard::Change::kNone: break;
    }
    return r;
  }

  int16_t write_word(int16_t command, int16_t word, int16_t target) {
    if (const int16_t s = check_command_byte(command); s != 0) return s;
    if (const int16_t s = address_device(target, I2C_FUNC_SMBUS_WRITE_WORD_DATA); s != 0) return s;
    const int r = on_bus([&] {
      return transport_->write_word_data(fd_, static_cast<uint8_t>(command), static_cast<uint16_t>(word));
    });
    return r < 0 ? status_of(-r) : 0;
  }

  // A chip that does not answer gives ENXIO, ENODEV, EREMOTEIO, ...: a plain
  // status. The same codes come when the bridge itself was pulled out, so the
  // node is checked: gone when its sysfs entry vanished or it no longer answers
  // the functionality query.
  void raise_if_pulled_out(int err) {
    if (err != ESHUTDOWN && node_present()) return;
    lose_bridge();
    throw AdapterError(bus_label() + " is gone");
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
  bool gone_ = false;  // bus_ was pulled out and is not back yet
  static constexpr int64_t kPresenceCheckMs = 200;
  static constexpr int kCallsPerClockLook = 8;
  std::optional<int64_t> presence_checked_ms_;  // the last look into sysfs
  int calls_since_clock_look_ = 0;
  StuckBusGuard guard_;
  std::vector<std::string> listed_free_;  // the names the last listing gave, in order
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
  error = found.empty() ? bus_notices::no_bus_matches(settings.bus, settings.sysfs_root, buses)
                        : bus_notices::several_buses_match(settings.bus, found);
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
