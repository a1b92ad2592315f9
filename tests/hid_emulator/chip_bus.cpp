/*
 * Simulates register-file chips on a shared bus. Each function holds the one mutex for its whole
 * length, so a test can change registers or faults between transfers but not during one. A
 * transfer looks at faults first, then at whether the chip exists, and only then touches
 * registers, so a failed transfer leaves register contents and pointer unchanged.
 */
#include "chip_bus.h"

namespace qlm::emu {

void ChipBus::add_chip(int address) {
  std::lock_guard lock(mutex_);
  // A chip already present keeps its registers.
  chips_.try_emplace(address);
}

void ChipBus::remove_chip(int address) {
  std::lock_guard lock(mutex_);
  chips_.erase(address);
}

void ChipBus::set_register(int address, int reg, uint8_t value) {
  std::lock_guard lock(mutex_);
  // Indexing the map creates a missing chip.
  chips_[address].registers[reg & 0xFF] = value;
}

uint8_t ChipBus::register_value(int address, int reg) const {
  std::lock_guard lock(mutex_);
  const auto it = chips_.find(address);
  return it == chips_.end() ? 0 : it->second.registers[reg & 0xFF];
}

void ChipBus::set_fault(BusOutcome fault, int address) {
  std::lock_guard lock(mutex_);
  if (fault == BusOutcome::kDone)
    faults_.erase(address);
  else
    faults_[address] = fault;
}

BusResult ChipBus::transfer(int address, std::span<const uint8_t> bytes, std::size_t read_length) {
  std::lock_guard lock(mutex_);
  ++transfers_;
  BusResult result;
  // The fault for every address wins over one set for this address.
  if (const auto all = faults_.find(-1); all != faults_.end()) {
    result.outcome = all->second;
    return result;
  }
  if (const auto one = faults_.find(address); one != faults_.end()) {
    result.outcome = one->second;
    return result;
  }
  const auto it = chips_.find(address);
  if (it == chips_.end()) {
    result.outcome = BusOutcome::kNack;
    return result;
  }
  Chip& chip = it->second;
  if (!bytes.empty()) {
    chip.pointer = bytes[0];
    // The 8-bit pointer wraps by itself: bytes FF 01 02 store 1 at 0xFF and 2 at 0x00.
    for (std::size_t i = 1; i < bytes.size(); ++i) chip.registers[chip.pointer++] = bytes[i];
  }
  result.data.reserve(read_length);
  for (std::size_t i = 0; i < read_length; ++i) result.data.push_back(chip.registers[chip.pointer++]);
  return result;
}

int ChipBus::transfers() const {
  std::lock_guard lock(mutex_);
  return transfers_;
}

void ChipBus::reset_transfers() {
  std::lock_guard lock(mutex_);
  transfers_ = 0;
}

}  // namespace qlm::emu
