#pragma once
// Writing the four control registers: field values packed with the chip
// table's bit positions, one byte write per register.
#include <cstdint>

#include "adapter_control.h"
#include "chip.h"

namespace qlm {

// `byte` with `field` set to `value` (masked to the field's width).
constexpr int with_field(int byte, const FieldInfo& field, int value) {
  return (byte & ~field.mask()) | ((value << field.shift) & field.mask());
}

// The bits a write may carry: everything else goes out as 0.
constexpr int writable_bits(int register_number, int value) {
  return value & writable_mask(register_number);
}

// One MiscCommand byte write; returns the adapter's status.
int16_t write_register_byte(AdapterControl& link, int16_t bus_address, int16_t register_byte,
                            int16_t& data);

}  // namespace qlm
