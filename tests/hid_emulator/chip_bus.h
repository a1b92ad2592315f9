#pragma once
// The I2C bus behind an emulated bridge: register-file chips at 7-bit
// addresses, and the faults a real bus shows. Thread-safe: the emulator's
// thread transfers while a test presets registers and injects faults.
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <vector>

namespace qlm::emu {

// How a transfer on the bus ends.
enum class BusOutcome {
  kDone,
  kNack,             // no chip acknowledged the address (also: a chip told to NACK)
  kBusTimeout,       // SCL held low: the bridge gives up on the bus
  kArbitrationLost,  // another master won the bus
  kNeverCompletes,   // the bridge stays busy until the host cancels
};

struct BusResult {
  BusOutcome outcome = BusOutcome::kDone;
  std::vector<uint8_t> data;  // the bytes read, when done
};

class ChipBus {
 public:
  // A chip of 256 byte registers, all 0. A write sets the register pointer
  // from its first byte and stores the rest from there on; a read returns
  // bytes from the pointer on. The pointer wraps at 256.
  void add_chip(int address);
  void remove_chip(int address);

  void set_register(int address, int reg, uint8_t value);
  uint8_t register_value(int address, int reg) const;

  // A fault for every transfer to `address`, or to every address when -1.
  // kDone clears it.
  void set_fault(BusOutcome fault, int address = -1);

  // Writes `bytes` (none: a read only), then, when read_length > 0, reads
  // with a repeated start.
  BusResult transfer(int address, std::span<const uint8_t> bytes, std::size_t read_length);

  // Transfers that reached the bus (counted whatever their outcome).
  int transfers() const;
  void reset_transfers();

 private:
  struct Chip {
    std::array<uint8_t, 256> registers{};
    uint8_t pointer = 0;
  };

  mutable std::mutex mutex_;
  std::map<int, Chip> chips_;
  std::map<int, BusOutcome> faults_;  // -1: every address
  int transfers_ = 0;
};

}  // namespace qlm::emu
