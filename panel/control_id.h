#pragma once
// Every control of the main panel that holds state, by its name on the panel.
// Per-port controls are arrays of four, element i for port index i.
#include <cstdint>
#include <span>
#include <string_view>

#include "chip.h"

namespace qlm {

enum class ControlKind : uint8_t {
  kStatusLine,  // plain label the panel writes
  kValueLabel,  // black label with orange bold text, filled by the read cycle
  kCheckBox,
  kFunctionList,  // selection-only drop-down list
  kListBox,
  kButton,
};

// The controls in panel order, one row each; both ControlId and the table
// behind control_info() are made from it. A row holds ControlInfo's members:
//   X(name, kind, count, text, enabled_at_creation)
// name is the control's own name on the panel, spelt as the panel spells it
// (the enumerator, and as a string ControlInfo::name); kind names a ControlKind.
// Comments in the list are block comments: a line comment would swallow the
// backslash that continues the line.
#define QLM_PANEL_CONTROLS(X)                                      \
  /* header row */                                                 \
  X(open_first_free_device_succcess, kStatusLine, 1, "?", true)    \
  X(mode_list, kListBox, 1, "", true)                              \
  X(I2CAddress, kListBox, 1, "", true)                             \
  X(auto_read, kButton, 1, "Enable Auto Read", false)              \
  X(read_from_device_register_0, kButton, 1, "Read", false)        \
  /* register 0 */                                                 \
  X(chip_id, kValueLabel, 1, "", true)                             \
  X(chip_revision, kValueLabel, 1, "", true)                       \
  X(port_fault, kCheckBox, 4, "Port Status", false)                \
  /* register 1 */                                                 \
  X(write_to_register_01, kButton, 1, "Write", false)              \
  X(tsd_fault, kCheckBox, 1, "Check1", false)                      \
  X(ac_high, kCheckBox, 1, "Check1", false)                        \
  X(ac_low, kCheckBox, 1, "Check1", false)                         \
  X(uv_ov_faults_disable, kCheckBox, 1, "Check1", false)           \
  X(all_channels_disable, kCheckBox, 1, "Check1", false)           \
  X(software_reset, kCheckBox, 1, "Check1", false)                 \
  /* register 2 */                                                 \
  X(write_to_register_10, kButton, 4, "", false)                   \
  X(function_combo_box, kFunctionList, 4, "", false)               \
  X(discovery_fault_disable, kCheckBox, 4, "Port Status", false)   \
  X(disconnect_disable, kCheckBox, 4, "Port Status", false)        \
  /* register 3 */                                                 \
  X(write_to_register_11, kButton, 4, "", false)                   \
  X(port_enable, kCheckBox, 4, "Port Status", false)               \
  X(a_to_d_start, kCheckBox, 4, "Port Status", false)              \
  X(a_to_d_abort, kCheckBox, 4, "Port Status", false)              \
  X(class_power_limit_enable, kCheckBox, 4, "Port Status", false)  \
  /* register 4 */                                                 \
  X(class_label, kValueLabel, 4, "", true)                         \
  X(fault_label, kValueLabel, 4, "", true)                         \
  X(discovery_fail_label, kValueLabel, 4, "", true)                \
  X(function_done_label, kValueLabel, 4, "", true)                 \
  /* register 5 */                                                 \
  X(detect_status_label, kValueLabel, 4, "", true)                 \
  X(a_to_d_active_label, kValueLabel, 4, "", true)                 \
  /* registers 6 to 13 */                                          \
  X(resistance_measurement_active, kValueLabel, 4, "", true)       \
  X(resistance_raw, kValueLabel, 4, "", true)                      \
  X(resistance_microamps, kValueLabel, 4, "", true)                \
  X(voltage_measurement_active, kValueLabel, 4, "", true)          \
  X(voltage_raw, kValueLabel, 4, "", true)                         \
  X(decivolts_running, kValueLabel, 4, "", true)                   \
  X(decivolts_legacy, kValueLabel, 4, "", true)                    \
  X(current_measurement_active, kValueLabel, 4, "", true)          \
  X(current_raw, kValueLabel, 4, "", true)                         \
  X(milliamps_running, kValueLabel, 4, "", true)                   \
  X(milliamps_classification, kValueLabel, 4, "", true)            \
  X(temperature_measurement_active, kValueLabel, 4, "", true)      \
  X(temperature_raw, kValueLabel, 4, "", true)                     \
  X(degrees_c, kValueLabel, 4, "", true)                           \
  /* register 15 */                                                \
  X(write_to_register_1111, kButton, 1, "Write", false)            \
  X(tsd_test, kCheckBox, 1, "Check1", false)                       \
  X(discovery_halt, kCheckBox, 1, "Check1", false)                 \
  X(discovery_timers_disable, kCheckBox, 1, "Check1", false)       \
  X(por_disable, kCheckBox, 1, "Check1", false)                    \
  X(dc_disconnect_timer_disable, kCheckBox, 1, "Check1", false)    \
  X(ted_timer_disable, kCheckBox, 1, "Check1", false)

enum class ControlId : uint8_t {
#define QLM_CONTROL_ENUMERATOR(name, ...) name,
  QLM_PANEL_CONTROLS(QLM_CONTROL_ENUMERATOR)
#undef QLM_CONTROL_ENUMERATOR
};

#define QLM_CONTROL_ONE(...) +1
inline constexpr std::size_t kControlCount = 0 QLM_PANEL_CONTROLS(QLM_CONTROL_ONE);
#undef QLM_CONTROL_ONE

struct ControlInfo {
  ControlId id;
  std::string_view name;
  ControlKind kind;
  int count;                // 1 for a single control, 4 for a per-port array
  std::string_view text;    // caption at creation ("" for value labels)
  bool enabled_at_creation;
};

const ControlInfo& control_info(ControlId id);
std::span<const ControlInfo> all_controls();

// Entries of the list-like controls, in position order; empty for the others.
std::span<const std::string_view> control_entries(ControlId id);

inline constexpr std::size_t index_of(ControlId id) { return static_cast<std::size_t>(id); }

}  // namespace qlm
