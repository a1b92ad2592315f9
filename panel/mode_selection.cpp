/*
 * Keeps what depends on the operating mode as constant data: the jumper instruction for a mode,
 * and which controls each mode enables. A caller walks the table and reads each row's flag at the
 * mode's index; a control without a row is not governed by the mode.
 */
#include "mode_selection.h"

#include <algorithm>

namespace qlm {

namespace {

using C = ControlId;

constexpr std::array<bool, kModeCount> kWritable{false, true, true};  // Semi-Auto and up
constexpr std::array<bool, kModeCount> kManaged{false, false, true};  // Power Management only

// A row covers a whole control, with no flag per port. Mode 0 disables every row; mode 1 enables
// all but the four kManaged ones. The rows do not follow ControlId order, so they cannot be
// indexed by id.
constexpr EnablingRow kEnabling[] = {
    {C::write_to_register_01, kWritable},
    {C::tsd_fault, kWritable},
    {C::ac_high, kWritable},
    {C::ac_low, kWritable},
    {C::uv_ov_faults_disable, kWritable},
    {C::all_channels_disable, kWritable},
    {C::software_reset, kWritable},
    {C::write_to_register_1111, kWritable},
    {C::tsd_test, kWritable},
    {C::discovery_halt, kWritable},
    {C::discovery_timers_disable, kWritable},
    {C::por_disable, kWritable},
    {C::dc_disconnect_timer_disable, kWritable},
    {C::ted_timer_disable, kWritable},
    {C::write_to_register_10, kWritable},
    {C::function_combo_box, kManaged},
    {C::discovery_fault_disable, kWritable},
    {C::disconnect_disable, kWritable},
    {C::decivolts_legacy, kManaged},
    {C::milliamps_classification, kManaged},
    {C::degrees_c, kManaged},
    {C::write_to_register_11, kWritable},
    {C::port_enable, kWritable},
    {C::a_to_d_start, kWritable},
    {C::a_to_d_abort, kWritable},
    {C::class_power_limit_enable, kWritable},
};

constexpr std::string_view kPins12 =
    "Insure pins 1 and 2 of jumper JMS1 are connected, and then reset the device using pushbutton "
    "switch S1";
constexpr std::string_view kPins23 =
    "Insure pins 2 and 3 of jumper JMS1 are connected, and then reset the device using pushbutton "
    "switch S1";

}  // namespace

// Every value other than 2 gets the pins 1 and 2 text, with no range check.
std::string_view mode_message(int mode) { return mode == 2 ? kPins23 : kPins12; }

std::span<const EnablingRow> enabling_table() { return kEnabling; }

// A linear search, since the rows are not sorted by id.
bool in_enabling_table(ControlId control) {
  return std::any_of(std::begin(kEnabling), std::end(kEnabling),
                     [control](const EnablingRow& row) { return row.control == control; });
}

}  // namespace qlm
