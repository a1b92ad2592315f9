#pragma once
// The SMBus calls the i2c-dev backend makes on an open node. The real one is
// libi2c over ioctl (loaded when the first one is made: libi2c_library.h); tests put a scripted one in its place to reach the error
// paths that no simulated bus produces (a bridge pulled out mid-transfer).
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>

namespace qlm {

class SmbusTransport {
 public:
  virtual ~SmbusTransport() = default;
  // Whether a node, as stat() shows it, may be opened as a bus at all: the
  // real one wants a character device of i2c-dev's major.
  virtual bool is_bus_node(const struct stat& node) const = 0;
  // Why no transfer can be made at all (libi2c could not be loaded), or
  // nothing when it can.
  virtual std::string unavailable() const { return {}; }
  // Each returns 0 or the value read (>= 0) on success, -errno on failure.
  virtual int functionality(int fd, unsigned long& funcs) = 0;
  virtual int set_slave(int fd, int address) = 0;  // 7-bit, never forced
  virtual int read_byte_data(int fd, uint8_t reg) = 0;
  virtual int write_byte_data(int fd, uint8_t reg, uint8_t value) = 0;
  virtual int read_word_data(int fd, uint8_t command) = 0;
  virtual int write_word_data(int fd, uint8_t command, uint16_t value) = 0;
  virtual int read_block_data(int fd, uint8_t command, uint8_t* values) = 0;  // 32 bytes room
  virtual int write_block_data(int fd, uint8_t command, uint8_t length, const uint8_t* values) = 0;
};

// The character-device major of the kernel's i2c-dev nodes.
inline constexpr unsigned kI2cDevMajor = 89;

// A character device of i2c-dev's major.
bool is_i2c_dev_node(const struct stat& node);

// libi2c on the kernel's i2c-dev.
std::unique_ptr<SmbusTransport> make_i2c_dev_transport();

}  // namespace qlm
