#pragma once
// Where the panel shows each field of the chip: the control and, for the
// per-port arrays, the element.
#include "chip.h"
#include "control_id.h"

namespace qlm {

ControlId control_of(FieldId field);
// The element of the control that shows `field` of register port `port`.
constexpr int element_of(const FieldInfo& field, int port) {
  if (is_per_port_register(field.register_number)) return port;
  return field.port < 0 ? 0 : field.port;
}

}  // namespace qlm
