#pragma once
// A simulated module on a hand-driven clock, opened, with byte helpers at the
// chip's bus address value.
#include <gtest/gtest.h>

#include <cstdint>

#include "simulated_module.h"

namespace qlm::test {

class SimulatedModuleTest : public ::testing::Test {
 protected:
  static constexpr int16_t kChipAddressValue = 2;  // 7-bit address 1

  static SimulatedModuleOptions options_on(uint64_t& clock, uint64_t seed = 1) {
    SimulatedModuleOptions o;
    o.seed = seed;
    o.clock_ms = [&clock] { return clock; };
    return o;
  }

  SimulatedModuleTest() : module(options_on(now)) {
    EXPECT_EQ(module.OpenDeviceByName(SimulatedModule::kAdapterName), 0);
  }

  // Data of a byte read at the chip (the test fails on a non-zero status).
  int16_t read(int register_byte) {
    int16_t data = -1;
    EXPECT_EQ(module.MiscCommand(kMiscByteRead, kChipAddressValue,
                                 static_cast<int16_t>(register_byte), data),
              0)
        << "register byte " << register_byte;
    return data;
  }

  void write(int register_byte, int value) {
    int16_t data = static_cast<int16_t>(value);
    EXPECT_EQ(module.MiscCommand(kMiscByteWrite, kChipAddressValue,
                                 static_cast<int16_t>(register_byte), data),
              0)
        << "register byte " << register_byte;
  }

  // Per-port fields the tests look at.
  int detect_status(int port) { return read(5 * 8 + port) & 0x07; }
  int fault_code(int port) { return read(4 * 8 + port) & 0x07; }
  int class_code(int port) { return (read(4 * 8 + port) >> 3) & 0x07; }
  bool function_done(int port) { return (read(4 * 8 + port) >> 6) & 1; }
  bool discovery_fail(int port) { return (read(4 * 8 + port) >> 7) & 1; }
  // Raw reading of a pair (low register number `low`) and its active flag.
  int raw(int low, int port) {
    const int lo = read(low * 8 + port);
    const int hi = read((low + 1) * 8 + port);
    return (hi & 0x7F) * 256 + lo;
  }
  bool active(int low, int port) { return (read((low + 1) * 8 + port) >> 7) & 1; }
  double volts(int port) { return raw(8, port) / 350.637; }
  double milliamps(int port) { return raw(10, port) / 36.4078; }

  // Public: the helpers of the tests drive the clock and the module directly.
 public:
  uint64_t now = 0;
  SimulatedModule module;
};

// Detection-status and fault codes as the chip reports them.
enum : int { kDisable = 0, kSearching = 1, kPowerOn = 2, kFault = 3, kTest = 4 };
enum : int { kNoFault = 0, kOverload = 3, kDcDisconnect = 4 };

}  // namespace qlm::test
