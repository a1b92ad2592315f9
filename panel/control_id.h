#pragma once
// Every control of the main panel that holds state, by its name on the panel.
// Per-port controls are arrays of four, element i for port index i.
#include <cstdint>
#include <span>
#include <string_view>

#include "chip.h"

namespace qlm {

enum class ControlId : uint8_t {
  // header row
  open_first_free_device_succcess,
  mode_list,
  I2CAddress,
  auto_read,
  read_from_device_register_0,
  // register 0
  chip_id,
  chip_revision,
  port_fault,
  // register 1
  write_to_register_01,
  tsd_fault,
  ac_high,
  ac_low,
  uv_ov_faults_disable,
  all_channels_disable,
  software_reset,
  // register 2
  write_to_register_10,
  function_combo_box,
  discovery_fault_disable,
  disconnect_disable,
  // register 3
  write_to_register_11,
  port_enable,
  a_to_d_start,
  a_to_d_abort,
  class_power_limit_enable,
  // register 4
  class_label,
  fault_label,
  discovery_fail_label,
  function_done_label,
  // register 5
  detect_status_label,
  a_to_d_active_label,
  // registers 6 to 13
  resistance_measurement_active,
  resistance_raw,
  resistance_microamps,
  voltage_measurement_active,
  voltage_raw,
  decivolts_running,
  decivolts_legacy,
  current_measurement_active,
  current_raw,
  milliamps_running,
  milliamps_classification,
  temperature_measurement_active,
  temperature_raw,
  degrees_c,
  // register 15
  write_to_register_1111,
  tsd_test,
  discovery_halt,
  discovery_timers_disable,
  por_disable,
  dc_disconnect_timer_disable,
  ted_timer_disable,
};

inline constexpr std::size_t kControlCount = static_cast<std::size_t>(ControlId::ted_timer_disable) + 1;

enum class ControlKind : uint8_t {
  kStatusLine,  // plain label the panel writes
  kValueLabel,  // black label with orange bold text, filled by the read cycle
  kCheckBox,
  kFunctionList,  // selection-only drop-down list
  kListBox,
  kButton,
};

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
