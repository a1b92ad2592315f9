#pragma once
// A read cycle against an emulated chip: the registers placed on its bus.
#include "chip_bus.h"
#include "cycle_expectation.h"

namespace qlm::vm {

inline void preset_cycle_registers(emu::ChipBus& bus, int chip) {
  for (const PresetRegister& p : kCyclePreset) bus.set_register(chip, p.reg, static_cast<uint8_t>(p.value));
}

}  // namespace qlm::vm
