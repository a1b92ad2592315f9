#pragma once
// The four control-register writes: pack the register's controls into one
// value with the chip table's bit positions and send it with one byte write.
// Nothing is read back and no control changes.
#include <cstdint>
#include <optional>

#include "adapter_control.h"
#include "control_model.h"

namespace qlm {

// The value a write of `register_number` (1, 2, 3 or 15) sends, from the
// controls of `port` (0 for the global registers).
int16_t pack_register(const ControlModel& controls, int register_number, int port = 0);

struct RegisterWriteResult {
  int16_t register_byte;
  int16_t value;   // as sent
  int16_t status;  // the adapter's status, 0 for success
};

// One MiscCommand byte write of the packed value. A register 2 write whose
// function list has no entry selected would put a garbage code on the chip:
// it is refused, nothing is sent, and nothing returned.
std::optional<RegisterWriteResult> write_register(const ControlModel& controls,
                                                  int16_t& bus_address, AdapterControl& link,
                                                  int register_number, int port = 0);

}  // namespace qlm
