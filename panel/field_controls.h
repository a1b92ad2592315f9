#pragma once
// Where the panel shows each field of the chip and each measurement: the
// control whose layout row names it (layout_table.cpp; one row each, checked
// there as the table is compiled) and, for the per-port arrays, the element.
#include <vector>

#include "chip.h"
#include "control_id.h"

namespace qlm {

ControlId control_of(FieldId field);
ControlId active_control(Measurement m);     // its active flag
ControlId raw_control(Measurement m);        // its raw count
ControlId value_control(const Conversion& c);  // a converted value
// The element of the control that shows `field` of register port `port`.
constexpr int element_of(const FieldInfo& field, int port) {
  if (is_per_port_register(field.register_number)) return port;
  return field.port < 0 ? 0 : field.port;
}

// The controls mode selection enables or disables, in the order it does.
std::vector<ControlId> enabled_by_mode();

}  // namespace qlm
