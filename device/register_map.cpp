/*
 * Holds the bit layout of the registers and the texts for their codes as constant tables, with
 * small lookup functions on top. The read cycle and the register writes both fetch a register's
 * row through register_info and loop over its fields, so a change to a row affects display and
 * writing together. Field order matters too, because the read cycle picks the fields of registers
 * 4 and 5 by position.
 */
#include "register_map.h"

#include <array>
#include <stdexcept>

namespace qlm {

namespace {

using C = ControlId;

// Register 0: port fault bits 7..4 (element 3..0), chip revision 3..2, chip id 1..0.
constexpr Field kReg0[] = {
    {C::port_fault, 4, 1, false, 0}, {C::port_fault, 5, 1, false, 1},
    {C::port_fault, 6, 1, false, 2}, {C::port_fault, 7, 1, false, 3},
    {C::chip_id, 0, 2, false, 0},    {C::chip_revision, 2, 2, false, 0},
};

// Register 1, bits 7..6 unused.
constexpr Field kReg1[] = {
    {C::tsd_fault, 5, 1, true, 0},           {C::ac_high, 4, 1, true, 0},
    {C::ac_low, 3, 1, true, 0},              {C::uv_ov_faults_disable, 2, 1, true, 0},
    {C::all_channels_disable, 1, 1, true, 0}, {C::software_reset, 0, 1, true, 0},
};

// Register 2, bits 7..6 unused; bits 3..0 the function code.
constexpr Field kReg2[] = {
    {C::discovery_fault_disable, 5, 1, true, -1},
    {C::disconnect_disable, 4, 1, true, -1},
    {C::function_combo_box, 0, 4, true, -1},
};

// Register 3, bits 7..5 and 0 unused. Bit 4 is shown under "Port Disable".
constexpr Field kReg3[] = {
    {C::port_enable, 4, 1, true, -1},
    {C::a_to_d_start, 3, 1, true, -1},
    {C::a_to_d_abort, 2, 1, true, -1},
    {C::class_power_limit_enable, 1, 1, true, -1},
};

// Register 4, read only.
constexpr Field kReg4[] = {
    {C::discovery_fail_label, 7, 1, false, -1},
    {C::function_done_label, 6, 1, false, -1},
    {C::class_label, 3, 3, false, -1},
    {C::fault_label, 0, 3, false, -1},
};

// Register 5, read only; bits 7..4 unused.
constexpr Field kReg5[] = {
    {C::a_to_d_active_label, 3, 1, false, -1},
    {C::detect_status_label, 0, 3, false, -1},
};

// Register 15, bits 7 and 0 unused.
constexpr Field kReg15[] = {
    {C::tsd_test, 6, 1, true, 0},
    {C::discovery_halt, 5, 1, true, 0},
    {C::discovery_timers_disable, 4, 1, true, 0},
    {C::por_disable, 3, 1, true, 0},
    {C::dc_disconnect_timer_disable, 2, 1, true, 0},
    {C::ted_timer_disable, 1, 1, true, 0},
};

// The flag says whether the register exists once per port. Rows refer to the static arrays above,
// so a reference or span handed out stays valid while the program runs.
const RegisterInfo kRegisters[] = {
    {kRegFaults, false, kReg0},       {kRegGlobalControl, false, kReg1},
    {kRegFunction, true, kReg2},      {kRegPortControl, true, kReg3},
    {kRegPortStatus, true, kReg4},    {kRegDetectStatus, true, kReg5},
    {kRegTest, false, kReg15},
};

// The position is the function code, so "Classification" is code 5, and inserting an entry would
// shift every code after it. Trailing blanks are part of the texts.
constexpr std::array<std::string_view, 16> kFunctionTexts{
    "Disable",   "Discovery 1", "Discovery 2", "Voltage ",   "Legacy ",     "Classification",
    "Ramp Up",   "Sample",      "Ramp Down",   "AC Low",     "AC High",     "Current",
    "Temperature", "Spare (13)", "Spare (14)", "Spare (15)"};

// A 3-bit field can yield 0 to 7, so the unused codes need entries as well; the same holds for the
// two tables below.
constexpr std::array<std::string_view, 8> kClassTexts{
    "Class 0", "Class 1", "Class 2", "Class 3", "Class 4", "Unused(5)", "Unused(6)", "Unused(7)"};

constexpr std::array<std::string_view, 8> kFaultTexts{
    "None", "UV/OV", "Thermal", "Overload", "DC Disconnect", "Unused(5)", "Unused(6)", "Unused(7)"};

constexpr std::array<std::string_view, 8> kDetectStatusTexts{
    "Disable", "Searching", "Power On", "Fault", "Test", "Other Fault", "Unused(6)", "Unused(7)"};

// The read cycle recognises these two states by their text. Without this check, rewording an entry
// would still compile, but the blanking of class and voltage would stop matching.
static_assert(kDetectStatusTexts[0] == kDetectDisable && kDetectStatusTexts[1] == kDetectSearching);

}  // namespace

// Throws for registers 6 to 14: the measurement pairs are decoded by decode_pair and have no field
// row.
const RegisterInfo& register_info(int register_number) {
  for (const RegisterInfo& info : kRegisters)
    if (info.number == register_number) return info;
  throw std::out_of_range("register " + std::to_string(register_number) + " has no field table");
}

std::span<const std::string_view> function_texts() { return kFunctionTexts; }
// at() throws std::out_of_range for a code above 7, and for a negative one, which becomes a huge
// index.
std::string_view class_text(int code) { return kClassTexts.at(code); }
std::string_view fault_text(int code) { return kFaultTexts.at(code); }
std::string_view detect_status_text(int code) { return kDetectStatusTexts.at(code); }

}  // namespace qlm
