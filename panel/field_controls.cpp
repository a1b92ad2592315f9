/*
 * Maps a chip field to the control that shows it, through one switch with no state. The control
 * alone does not tell which port's element is meant; element_of in the header supplies that, so
 * the two together locate a field on the panel.
 */
#include "field_controls.h"

namespace qlm {

ControlId control_of(FieldId field) {
  using F = FieldId;
  using C = ControlId;
  // There is no default label, so a compiler that warns about unhandled enumerators can point out
  // a new field that has no control yet.
  switch (field) {
    case F::port_fault: return C::port_fault;
    case F::chip_id: return C::chip_id;
    case F::chip_revision: return C::chip_revision;
    case F::tsd_fault: return C::tsd_fault;
    case F::ac_high: return C::ac_high;
    case F::ac_low: return C::ac_low;
    case F::uv_ov_faults_disable: return C::uv_ov_faults_disable;
    case F::all_ports_disable: return C::all_channels_disable;
    case F::software_reset: return C::software_reset;
    case F::discovery_fault_disable: return C::discovery_fault_disable;
    case F::disconnect_disable: return C::disconnect_disable;
    case F::function: return C::function_combo_box;
    // Shown under "Port Disable": checked means the bit is 1.
    case F::port_disable: return C::port_enable;
    case F::a_to_d_start: return C::a_to_d_start;
    case F::a_to_d_abort: return C::a_to_d_abort;
    case F::class_power_limit_enable: return C::class_power_limit_enable;
    case F::discovery_fail: return C::discovery_fail_label;
    case F::function_done: return C::function_done_label;
    case F::power_class: return C::class_label;
    case F::fault: return C::fault_label;
    case F::a_to_d_active: return C::a_to_d_active_label;
    case F::detect_status: return C::detect_status_label;
    case F::tsd_test: return C::tsd_test;
    case F::discovery_halt: return C::discovery_halt;
    case F::discovery_timers_disable: return C::discovery_timers_disable;
    case F::por_disable: return C::por_disable;
    case F::dc_disconnect_timer_disable: return C::dc_disconnect_timer_disable;
    case F::ted_timer_disable: return C::ted_timer_disable;
  }
  // Reached only by a value that matches no case; it gives the function a defined result instead
  // of letting it run off its end.
  return C::chip_id;
}

}  // namespace qlm
