#pragma once
// The four control-register writes: pack the register's controls into one
// value with the register map's bit positions and send it with one byte
// write. Nothing is read back and no control changes.
#include <cstdint>

#include "adapter_control.h"
#include "control_model.h"

namespace qlm {

// The value a write of `register_number` (1, 2, 3 or 15) sends, from the
// controls of `port` (0 for the global registers).
int16_t pack_register(const ControlModel& controls, int register_number, int port = 0);

// One MiscCommand byte write of the packed value; its status is not examined.
// A register 2 write whose function list has no entry selected would put a
// garbage code on the chip: it is refused, nothing is sent, and false returned.
bool write_register(const ControlModel& controls, int16_t& bus_address, AdapterControl& link,
                    int register_number, int port = 0);

}  // namespace qlm
