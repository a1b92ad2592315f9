#pragma once
// The built-in simulated module: one free adapter with the chip on its bus,
// answering I2C byte reads and writes at the chip's 7-bit address only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "adapter_control.h"

namespace qlm {

struct SimulatedModuleOptions {
  uint8_t chip_address = 1;  // 7-bit
  uint64_t seed = 1;         // measurement noise
  // Milliseconds since some start; empty: the steady clock.
  std::function<uint64_t()> clock_ms;
};

class SimulatedModule final : public AdapterControl {
 public:
  static constexpr const char* kAdapterName = "Simulated QLM6610 EVM";

  explicit SimulatedModule(SimulatedModuleOptions options = {});

  int16_t SMBusWriteWord(int16_t command, int16_t word, int16_t target) override;
  int16_t SMBusReadWord(int16_t command, int16_t& word, int16_t target) override;
  int16_t SMBusWriteBlock(int16_t command, const std::vector<uint8_t>& bytes, int16_t length,
                          int16_t target) override;
  int16_t SMBusReadBlock(int16_t command, std::vector<uint8_t>& buffer, int16_t& length,
                         int16_t target) override;
  int16_t OpenDeviceByName(const std::string& name) override;
  void CloseDevices() override;
  void ListFreeDevices(int32_t mode, int32_t& count, std::string& names) override;
  int16_t MiscCommand(int32_t code, int16_t address, int16_t reg, int16_t& data) override;
  int16_t PostWriteStatus() override;

  // Fault injection, for tests.
  // Every later byte transfer returns `status` and moves no data (0 ends it).
  void fail_transfers(int16_t status);
  // The n-th byte transfer from now (1 = the next) raises an AdapterError.
  void raise_at_transfer(int n);
  // The adapter is pulled: every later call raises an AdapterError ...
  void disappear();
  // ... until it is plugged in again (closed, as after a real replug).
  void reappear();
  bool present() const;

  // The register as the chip holds it now, without a bus transfer.
  uint8_t peek(int register_byte) const;

 private:
  SimulatedModuleOptions options_;
  bool open_ = false;
  std::array<uint8_t, 128> registers_{};
};

std::unique_ptr<AdapterControl> make_simulated_module();

}  // namespace qlm
