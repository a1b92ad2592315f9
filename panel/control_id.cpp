/*
 * Holds the fixed description of every control in one compile-time table and answers lookups from
 * it. A ControlId is turned into a row number by index_of(), so the table's order is part of its
 * meaning, and a compile-time check compares that order with the enum. The choices offered by list
 * controls are kept apart from the table and picked by a switch. Nothing here changes at run time,
 * and the lookups hand out references and views, not copies.
 */
#include "control_id.h"

#include <array>

#include "chip.h"

namespace qlm {

namespace {

using K = ControlKind;
using C = ControlId;

// Rows are positional: a new control needs its row at the place its ControlId has in the enum, and
// more rows than kControlCount do not compile. The quoted name repeats the enumerator letter for
// letter, odd spellings included, so renaming one means changing both. The closing flag goes with
// the kind in every row: true for the status line, list boxes and value labels, false for buttons,
// check boxes and function lists.
constexpr std::array<ControlInfo, kControlCount> kControls{{
    {C::open_first_free_device_succcess, "open_first_free_device_succcess", K::kStatusLine, 1, "?", true},
    {C::mode_list, "mode_list", K::kListBox, 1, "", true},
    {C::I2CAddress, "I2CAddress", K::kListBox, 1, "", true},
    {C::auto_read, "auto_read", K::kButton, 1, "Enable Auto Read", false},
    {C::read_from_device_register_0, "read_from_device_register_0", K::kButton, 1, "Read", false},
    {C::chip_id, "chip_id", K::kValueLabel, 1, "", true},
    {C::chip_revision, "chip_revision", K::kValueLabel, 1, "", true},
    {C::port_fault, "port_fault", K::kCheckBox, 4, "Port Status", false},
    {C::write_to_register_01, "write_to_register_01", K::kButton, 1, "Write", false},
    {C::tsd_fault, "tsd_fault", K::kCheckBox, 1, "Check1", false},
    {C::ac_high, "ac_high", K::kCheckBox, 1, "Check1", false},
    {C::ac_low, "ac_low", K::kCheckBox, 1, "Check1", false},
    {C::uv_ov_faults_disable, "uv_ov_faults_disable", K::kCheckBox, 1, "Check1", false},
    {C::all_channels_disable, "all_channels_disable", K::kCheckBox, 1, "Check1", false},
    {C::software_reset, "software_reset", K::kCheckBox, 1, "Check1", false},
    {C::write_to_register_10, "write_to_register_10", K::kButton, 4, "", false},
    {C::function_combo_box, "function_combo_box", K::kFunctionList, 4, "", false},
    {C::discovery_fault_disable, "discovery_fault_disable", K::kCheckBox, 4, "Port Status", false},
    {C::disconnect_disable, "disconnect_disable", K::kCheckBox, 4, "Port Status", false},
    {C::write_to_register_11, "write_to_register_11", K::kButton, 4, "", false},
    {C::port_enable, "port_enable", K::kCheckBox, 4, "Port Status", false},
    {C::a_to_d_start, "a_to_d_start", K::kCheckBox, 4, "Port Status", false},
    {C::a_to_d_abort, "a_to_d_abort", K::kCheckBox, 4, "Port Status", false},
    {C::class_power_limit_enable, "class_power_limit_enable", K::kCheckBox, 4, "Port Status", false},
    {C::class_label, "class_label", K::kValueLabel, 4, "", true},
    {C::fault_label, "fault_label", K::kValueLabel, 4, "", true},
    {C::discovery_fail_label, "discovery_fail_label", K::kValueLabel, 4, "", true},
    {C::function_done_label, "function_done_label", K::kValueLabel, 4, "", true},
    {C::detect_status_label, "detect_status_label", K::kValueLabel, 4, "", true},
    {C::a_to_d_active_label, "a_to_d_active_label", K::kValueLabel, 4, "", true},
    {C::resistance_measurement_active, "resistance_measurement_active", K::kValueLabel, 4, "", true},
    {C::resistance_raw, "resistance_raw", K::kValueLabel, 4, "", true},
    {C::resistance_microamps, "resistance_microamps", K::kValueLabel, 4, "", true},
    {C::voltage_measurement_active, "voltage_measurement_active", K::kValueLabel, 4, "", true},
    {C::voltage_raw, "voltage_raw", K::kValueLabel, 4, "", true},
    {C::decivolts_running, "decivolts_running", K::kValueLabel, 4, "", true},
    {C::decivolts_legacy, "decivolts_legacy", K::kValueLabel, 4, "", true},
    {C::current_measurement_active, "current_measurement_active", K::kValueLabel, 4, "", true},
    {C::current_raw, "current_raw", K::kValueLabel, 4, "", true},
    {C::milliamps_running, "milliamps_running", K::kValueLabel, 4, "", true},
    {C::milliamps_classification, "milliamps_classification", K::kValueLabel, 4, "", true},
    {C::temperature_measurement_active, "temperature_measurement_active", K::kValueLabel, 4, "", true},
    {C::temperature_raw, "temperature_raw", K::kValueLabel, 4, "", true},
    {C::degrees_c, "degrees_c", K::kValueLabel, 4, "", true},
    {C::write_to_register_1111, "write_to_register_1111", K::kButton, 1, "Write", false},
    {C::tsd_test, "tsd_test", K::kCheckBox, 1, "Check1", false},
    {C::discovery_halt, "discovery_halt", K::kCheckBox, 1, "Check1", false},
    {C::discovery_timers_disable, "discovery_timers_disable", K::kCheckBox, 1, "Check1", false},
    {C::por_disable, "por_disable", K::kCheckBox, 1, "Check1", false},
    {C::dc_disconnect_timer_disable, "dc_disconnect_timer_disable", K::kCheckBox, 1, "Check1", false},
    {C::ted_timer_disable, "ted_timer_disable", K::kCheckBox, 1, "Check1", false},
}};

// Evaluated by the compiler through the static_assert below. With the chip_id and chip_revision
// rows swapped, i = 5 would find chip_revision, whose index is 6, and the build would stop.
constexpr bool table_in_enum_order() {
  for (std::size_t i = 0; i < kControls.size(); ++i)
    if (index_of(kControls[i].id) != i) return false;
  return true;
}
static_assert(table_in_enum_order(), "control table must follow the ControlId order");

// Entry i reads i + 1: position 0 is "1" and position 30 is "31". Code that turns a list position
// into an address has to allow for that offset.
constexpr std::array<std::string_view, 31> kAddressEntries{
    "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12", "13", "14", "15", "16",
    "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31"};

}  // namespace

// No search and no range check: `id` must be a real enumerator. The reference is to a constant of
// the program and stays valid until it ends.
const ControlInfo& control_info(ControlId id) { return kControls[index_of(id)]; }

// In ControlId order, so a position in the span equals index_of() of the control found there.
std::span<const ControlInfo> all_controls() { return kControls; }

// The span owns nothing, so whatever a case returns must outlive the call, as kAddressEntries
// does.
std::span<const std::string_view> control_entries(ControlId id) {
  switch (id) {
    case ControlId::mode_list: return mode_names();
    case ControlId::I2CAddress: return kAddressEntries;
    case ControlId::function_combo_box: return function_texts();
    // Controls without a list get an empty span. A new list control that is given no case also
    // lands here and shows no entries, without any compile error.
    default: return {};
  }
}

}  // namespace qlm
