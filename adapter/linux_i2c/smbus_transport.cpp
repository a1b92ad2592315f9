/*
 * Carries out the transport's calls on a descriptor the caller has opened: the function query and
 * the address go straight to ioctl, the transfers through the loaded libi2c. The address set by
 * set_slave stays with the open file, so it has to be set before the transfers meant for it.
 */
#include "smbus_transport.h"

#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>

#include <cerrno>

#include "libi2c_library.h"

namespace qlm {

namespace {

// errno is read straight after the ioctl, before another call can overwrite it.
int ioctl_status(int result) { return result < 0 ? -errno : result; }

class I2cDevTransport final : public SmbusTransport {
 public:
  I2cDevTransport() : smbus_(system_libi2c(unavailable_)) {}

  bool is_bus_node(const struct stat& node) const override { return is_i2c_dev_node(node); }
  std::string unavailable() const override { return unavailable_; }
  int functionality(int fd, unsigned long& funcs) override {
    return ioctl_status(::ioctl(fd, I2C_FUNCS, &funcs));
  }
  // I2C_SLAVE fails with EBUSY when a kernel driver has claimed the address.
  int set_slave(int fd, int address) override {
    return ioctl_status(::ioctl(fd, I2C_SLAVE, static_cast<long>(address)));
  }
  // The adapter opens no node while unavailable() says why, so smbus_ is
  // there whenever a transfer is made.
  int read_byte_data(int fd, uint8_t reg) override { return smbus_->read_byte_data(fd, reg); }
  int write_byte_data(int fd, uint8_t reg, uint8_t value) override {
    return smbus_->write_byte_data(fd, reg, value);
  }
  int read_word_data(int fd, uint8_t command) override { return smbus_->read_word_data(fd, command); }
  int write_word_data(int fd, uint8_t command, uint16_t value) override {
    return smbus_->write_word_data(fd, command, value);
  }
  int read_block_data(int fd, uint8_t command, uint8_t* values) override {
    return smbus_->read_block_data(fd, command, values);
  }
  int write_block_data(int fd, uint8_t command, uint8_t length, const uint8_t* values) override {
    return smbus_->write_block_data(fd, command, length, values);
  }

 private:
  // Must stay declared before smbus_: members are initialized in this order, and the constructor
  // passes this string to system_libi2c.
  std::string unavailable_;
  const Libi2cLibrary* smbus_;
};

}  // namespace

// st_rdev is the device the node stands for; st_dev would be the file system it lies on.
bool is_i2c_dev_node(const struct stat& node) {
  return S_ISCHR(node.st_mode) && major(node.st_rdev) == kI2cDevMajor;
}

std::unique_ptr<SmbusTransport> make_i2c_dev_transport() { return std::make_unique<I2cDevTransport>(); }

}  // namespace qlm
