#pragma once
// A transport that answers from a register file and fails when told to, and
// counts what it was asked to do.
#include <cerrno>
#include <linux/i2c.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "smbus_transport.h"

namespace qlm::test {

struct TransportState {
  unsigned long funcs = I2C_FUNC_SMBUS_BYTE_DATA | I2C_FUNC_SMBUS_WORD_DATA | I2C_FUNC_SMBUS_BLOCK_DATA;
  int funcs_error = 0;          // errno of the functionality query
  int slave_error = 0;          // errno of I2C_SLAVE
  int transfer_error = 0;       // errno of every transfer
  std::map<int, int> registers; // (slave << 8 | reg) -> byte or word
  std::vector<uint8_t> block;
  std::vector<int> slaves_set;
  int transfers = 0;
  std::string unavailable;      // what unavailable() says: libi2c missing
};

class ScriptedTransport final : public SmbusTransport {
 public:
  explicit ScriptedTransport(std::shared_ptr<TransportState> s) : s_(std::move(s)) {}

  // The fake tree's nodes are plain files standing in for i2c-dev's.
  bool is_bus_node(const struct stat& node) const override {
    return S_ISREG(node.st_mode) || is_i2c_dev_node(node);
  }
  std::string unavailable() const override { return s_->unavailable; }
  int functionality(int, unsigned long& funcs) override {
    if (s_->funcs_error) return -s_->funcs_error;
    funcs = s_->funcs;
    return 0;
  }
  int set_slave(int, int address) override {
    if (s_->slave_error) return -s_->slave_error;
    s_->slaves_set.push_back(address);
    slave_ = address;
    return 0;
  }
  int read_byte_data(int, uint8_t reg) override {
    const int v = read(reg);
    return v < 0 ? v : v & 0xFF;
  }
  int write_byte_data(int, uint8_t reg, uint8_t value) override { return write(reg, value); }
  int read_word_data(int, uint8_t command) override { return read(command); }
  int write_word_data(int, uint8_t command, uint16_t value) override { return write(command, value); }
  int read_block_data(int, uint8_t, uint8_t* values) override {
    if (const int e = transfer()) return e;
    for (std::size_t i = 0; i < s_->block.size(); ++i) values[i] = s_->block[i];
    return static_cast<int>(s_->block.size());
  }
  int write_block_data(int, uint8_t, uint8_t length, const uint8_t* values) override {
    if (const int e = transfer()) return e;
    s_->block.assign(values, values + length);
    return 0;
  }

 private:
  int transfer() {
    ++s_->transfers;
    return s_->transfer_error ? -s_->transfer_error : 0;
  }
  int read(int reg) {
    if (const int e = transfer()) return e;
    return s_->registers[slave_ << 8 | reg];
  }
  int write(int reg, int value) {
    if (const int e = transfer()) return e;
    s_->registers[slave_ << 8 | reg] = value;
    return 0;
  }

  std::shared_ptr<TransportState> s_;
  int slave_ = -1;
};

}  // namespace qlm::test
