#pragma once
// The built-in simulated module: one free adapter with the chip on its bus,
// answering I2C byte reads and writes at the chip's 7-bit address only. The
// chip itself is modelled by SimulatedChip; this class is the adapter around
// it: open and close, the status of each call, and fault injection for tests.
// Deterministic: the same clock readings and seed give the same answers.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "adapter_control.h"
#include "adapter_notice.h"
#include "bench_json.h"
#include "chip_store.h"

namespace qlm {

struct SimulatedModuleOptions {
  uint8_t chip_address = 1;  // 7-bit
  uint64_t seed = 1;         // measurement noise
  // Milliseconds since some start; empty: the steady clock.
  std::function<uint64_t()> clock_ms;
  // Told when the module is pulled out and when it is opened again.
  AdapterNoticeSink notices;
  // Only for make_simulated_module: the login's module, shared with every
  // program, or (false) one of this program's own, as a SimulatedModule made
  // directly always is.
  bool shared = true;
  // Set the module to this scenario when it is made: its start, its clock,
  // its changes to come, from module time 0. Empty: the module as it is.
  // Shared, so that the one file is applied once however often the module
  // is made again (a reconnect).
  std::shared_ptr<std::optional<Scenario>> scenario;
};

class SimulatedModule final : public AdapterControl {
 public:
  static constexpr const char* kAdapterName = "Simulated QLM6610 EVM";

  // Statuses of failed calls.
  static constexpr int16_t kNoAcknowledge = 1;  // nothing answered at that address
  static constexpr int16_t kNotOpen = 2;        // the adapter is not open
  static constexpr int16_t kBadArgument = 3;    // unknown code, register byte out of range

  // The chip in this program's memory, on `options.clock_ms`.
  explicit SimulatedModule(SimulatedModuleOptions options = {});
  // The chip in `store`, which keeps its clock (options.clock_ms unused).
  SimulatedModule(SimulatedModuleOptions options, std::unique_ptr<ChipStore> store);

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
  // The shared module's other programs wait from HoldBus to ReleaseBus, as
  // for a program that holds a real module's bus.
  void HoldBus() override;
  void ReleaseBus() override;

  // Fault injection, for tests.
  // Every later byte transfer returns `status` and moves no data (0 ends it).
  void fail_transfers(int16_t status);
  // The n-th byte transfer from now (1 = the next) raises an AdapterError.
  void raise_at_transfer(int n);
  // The adapter is pulled: every later call raises an AdapterError ...
  void disappear();
  // ... until it is plugged in again; one that was open is opened again by
  // the next call, as a bridge that reappears is.
  void reappear();
  bool present() const;

  // The register as the chip holds it now, without a bus transfer (and
  // without counting as one); 0 outside register bytes 0 to 127.
  uint8_t peek(int register_byte) const;

  // The bench, the clock and the scenario, as the tool's `bench` command and
  // tests change them: `use` runs on the module as one transfer would.
  void with_module(const std::function<void(ModuleState&)>& use) { store_->with_module(use); }

  bool is_open() const { return open_; }
  // The EEPROM-supply bit as MiscCommand code 0 last set it.
  bool eeprom_supply() const { return eeprom_supply_; }

 private:
  void check_present(const char* operation);
  void notify(AdapterNotice::Kind kind, std::string text);
  int16_t byte_transfer(int32_t code, int16_t address, int16_t reg, int16_t& data);

  SimulatedModuleOptions options_;
  // Not const in peek: the chip's reads update its lazily kept state.
  std::unique_ptr<ChipStore> store_;
  bool open_ = false;
  bool present_ = true;
  bool was_open_ = false;
  bool reopen_pending_ = false;
  bool eeprom_supply_ = false;
  int16_t fail_status_ = 0;
  int raise_countdown_ = 0;  // 0: off
};

// The module the programs get (through the factory): with `options.shared`
// the login's one module with its chip at `options.chip_address`, its state
// kept in the state file of that address (chip_store.h); else a module of
// this program's own on `options.clock_ms`.
std::unique_ptr<AdapterControl> make_simulated_module(SimulatedModuleOptions options = {});

// The module becomes `scenario` from now on: the chip reset on its starting
// bench at module time 0, its changes scheduled, its clock set.
void start_scenario(ModuleState& m, const Scenario& scenario, uint64_t seed);

}  // namespace qlm
