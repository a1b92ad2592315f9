#include "simulated_module.h"

#include <thread>

#include "adapter_error.h"

namespace qlm {

SimulatedModule::SimulatedModule(SimulatedModuleOptions options)
    : options_(std::move(options)),
      store_(std::make_unique<LocalChipStore>(options_.seed, options_.clock_ms)) {}

SimulatedModule::SimulatedModule(SimulatedModuleOptions options, std::unique_ptr<ChipStore> store)
    : options_(std::move(options)), store_(std::move(store)) {}

// Every operation passes here first. A module that was open when it was
// pulled is opened again by the first call after it is back, as the i2c-dev
// backend reopens a bridge that reappears.
void SimulatedModule::check_present(const char* operation) {
  if (!present_)
    throw AdapterError(std::string(kAdapterName) + ": " + operation +
                       " failed, the adapter is no longer connected");
  if (reopen_pending_) {
    reopen_pending_ = false;
    open_ = true;
    notify(AdapterNotice::Kind::kAdapterBack, std::string(kAdapterName) + " is back; opened again");
  }
}

void SimulatedModule::notify(AdapterNotice::Kind kind, std::string text) {
  if (options_.notices) options_.notices({kind, std::move(text), kAdapterName});
}

// The SMBus operations address target 22 (7-bit 0x0B, a smart battery's
// address); the simulated module carries nothing there, so every word and
// block transfer goes unacknowledged, like a real bus with no device at 0x0B.
int16_t SimulatedModule::SMBusWriteWord(int16_t, int16_t, int16_t) {
  check_present("SMBusWriteWord");
  return open_ ? kNoAcknowledge : kNotOpen;
}

int16_t SimulatedModule::SMBusReadWord(int16_t, int16_t&, int16_t) {
  check_present("SMBusReadWord");
  return open_ ? kNoAcknowledge : kNotOpen;
}

int16_t SimulatedModule::SMBusWriteBlock(int16_t, const std::vector<uint8_t>&, int16_t, int16_t) {
  check_present("SMBusWriteBlock");
  return open_ ? kNoAcknowledge : kNotOpen;
}

int16_t SimulatedModule::SMBusReadBlock(int16_t, std::vector<uint8_t>&, int16_t&, int16_t) {
  check_present("SMBusReadBlock");
  return open_ ? kNoAcknowledge : kNotOpen;
}

// The status of the last word write, which never found a device.
int16_t SimulatedModule::PostWriteStatus() {
  check_present("PostWriteStatus");
  return open_ ? kNoAcknowledge : kNotOpen;
}

int16_t SimulatedModule::OpenDeviceByName(const std::string& name) {
  check_present("OpenDeviceByName");
  if (name != kAdapterName) return kNoAcknowledge;
  open_ = true;  // opening it again while open changes nothing
  return 0;
}

void SimulatedModule::CloseDevices() {
  check_present("CloseDevices");
  open_ = false;
  reopen_pending_ = false;
}

void SimulatedModule::ListFreeDevices(int32_t, int32_t& count, std::string& names) {
  check_present("ListFreeDevices");
  count = open_ ? 0 : 1;
  names = open_ ? "" : kAdapterName;
}

int16_t SimulatedModule::MiscCommand(int32_t code, int16_t address, int16_t reg, int16_t& data) {
  check_present("MiscCommand");
  if (code == kMiscByteRead || code == kMiscByteWrite) return byte_transfer(code, address, reg, data);
  if (!open_) return kNotOpen;
  if (code == kMiscEepromSupply) {
    eeprom_supply_ = address != 0;
    return 0;
  }
  return kBadArgument;
}

namespace {

// One byte transfer over the bus as the bench has it: it may answer nothing,
// fail a register, lose written bits or hang (`hang_ms`); each takes
// `transfer_us` when the bench says so.
int16_t bus_transfer(ModuleState& m, int32_t code, int16_t reg, int16_t& data, int& hang_ms, int& transfer_us) {
  const BusFaults& bus = m.chip.bench().bus;
  transfer_us = bus.transfer_us;
  if (bus.hang_ms > 0) {
    hang_ms = bus.hang_ms;
    return kBusTimeoutStatus;
  }
  if (bus.no_answer) return SimulatedModule::kNoAcknowledge;
  if (const auto failing = bus.failing.find(reg); failing != bus.failing.end())
    return static_cast<int16_t>(failing->second);
  if (code == kMiscByteRead) {
    data = m.chip.read(reg, m.now_ms);
  } else {
    const auto loose = bus.loose_bits.find(reg);
    const uint8_t lost = loose == bus.loose_bits.end() ? 0 : loose->second;
    m.chip.write(reg, static_cast<uint8_t>(data & ~lost), m.now_ms);
  }
  return 0;
}

}  // namespace

int16_t SimulatedModule::byte_transfer(int32_t code, int16_t address, int16_t reg, int16_t& data) {
  if (raise_countdown_ > 0 && --raise_countdown_ == 0) {
    throw AdapterError(std::string(kAdapterName) + ": I2C byte " +
                       (code == kMiscByteRead ? "read" : "write") + " of register byte " +
                       std::to_string(reg) + " at address value " + std::to_string(address) +
                       " failed (injected fault)");
  }
  if (!open_) return kNotOpen;
  if (fail_status_ != 0) return fail_status_;
  // The address value is the 7-bit address shifted left by one; an odd value
  // (such as the keep-alive's 1) names no 7-bit address of the chip.
  if (address != static_cast<int16_t>(options_.chip_address << 1)) return kNoAcknowledge;
  if (reg < 0 || reg > 127) return kBadArgument;
  // A value that is no byte is refused rather than cut to its low 8 bits.
  if (code == kMiscByteWrite && (data < 0 || data > 255)) return kBadArgument;
  int16_t status = 0;
  int hang_ms = 0;
  int transfer_us = 0;
  store_->with_module([&](ModuleState& m) {
    m.chip.apply_due(m.now_ms);
    status = bus_transfer(m, code, reg, data, hang_ms, transfer_us);
    // Every read cycle ends with register 15: a stepped clock steps after it,
    // so that the first cycle reads the module at its start.
    if (code == kMiscByteRead && reg == register_byte(kRegTest, 0)) {
      m.clock.cycle_ended(m.wall_ms);
      m.clock_changed();
    }
  });
  // Waited out of the store's lock, so that other programs' transfers go on.
  if (hang_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(hang_ms));
  else if (transfer_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(transfer_us));
  return status;
}

void SimulatedModule::HoldBus() { store_->hold(); }

void SimulatedModule::ReleaseBus() { store_->release(); }

void SimulatedModule::fail_transfers(int16_t status) { fail_status_ = status; }

void SimulatedModule::raise_at_transfer(int n) { raise_countdown_ = n > 0 ? n : 0; }

void SimulatedModule::disappear() {
  if (!present_) return;
  present_ = false;
  was_open_ = open_;
  open_ = false;
  reopen_pending_ = false;
  notify(AdapterNotice::Kind::kAdapterGone, std::string(kAdapterName) + " is gone");
}

// Plugged in again, as after a replug: the EEPROM supply is off, and the
// module is reopened by the next call if it was open when it went. The chip
// on the module keeps its state; it has its own supply.
void SimulatedModule::reappear() {
  if (present_) return;
  present_ = true;
  eeprom_supply_ = false;
  reopen_pending_ = was_open_;
}

bool SimulatedModule::present() const { return present_; }

uint8_t SimulatedModule::peek(int register_byte) const {
  if (register_byte < 0 || register_byte > 127) return 0;
  uint8_t value = 0;
  store_->with_chip([&](SimulatedChip& chip, int64_t now_ms) { value = chip.read(register_byte, now_ms); });
  return value;
}

void start_scenario(ModuleState& m, const Scenario& scenario, uint64_t seed) {
  m.chip = SimulatedChip(seed, 0, scenario.start);
  m.chip.schedule(scenario.changes);
  m.clock.restart(scenario.clock.value_or(ClockSetting{}), m.wall_ms);
  m.now_ms = 0;
}

std::unique_ptr<AdapterControl> make_simulated_module(SimulatedModuleOptions options) {
  std::unique_ptr<SimulatedModule> module;
  if (!options.shared) {
    module = std::make_unique<SimulatedModule>(options);
  } else {
    SharedChipStoreOptions shared;
    shared.chip_address = options.chip_address;
    shared.seed = options.seed;
    shared.notices = options.notices;
    module = std::make_unique<SimulatedModule>(options, make_shared_chip_store(std::move(shared)));
  }
  if (options.scenario && *options.scenario) {
    const Scenario scenario = **options.scenario;
    options.scenario->reset();
    module->with_module([&](ModuleState& m) { start_scenario(m, scenario, options.seed); });
  }
  return module;
}

}  // namespace qlm
