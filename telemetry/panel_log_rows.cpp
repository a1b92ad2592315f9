#include "panel_log_rows.h"

#include "text_forms.h"

namespace qlm {

namespace {

using C = ControlId;

// The entry a list shows, empty when none is selected.
std::string entry_text(const ControlModel& controls, ControlId id, int element) {
  const int selected = controls.selected(id, element);
  const auto entries = control_entries(id);
  if (selected < 0 || static_cast<std::size_t>(selected) >= entries.size()) return {};
  return std::string(entries[static_cast<std::size_t>(selected)]);
}

}  // namespace

std::array<LogRow, kPortCount> panel_log_rows(const ControlModel& c, const Reading& reading) {
  const std::string time = iso8601_utc_ms(reading.time);
  const std::string address = std::to_string(reading.address());
  const std::string mode = entry_text(c, C::mode_list, 0);
  std::array<LogRow, kPortCount> rows;
  for (int p = 0; p < kPortCount; ++p) {
    rows[p] = LogRow{time,
                     address,
                     mode,
                     std::to_string(p + 1),
                     entry_text(c, C::function_combo_box, p),
                     c.text(C::detect_status_label, p),
                     c.text(C::class_label, p),
                     c.text(C::fault_label, p),
                     c.text(C::discovery_fail_label, p),
                     c.text(C::function_done_label, p),
                     std::string(bit_text(c.checked(C::port_fault, p))),
                     c.text(C::resistance_raw, p),
                     c.text(C::resistance_microamps, p),
                     c.text(C::voltage_raw, p),
                     c.text(C::decivolts_running, p),
                     c.text(C::decivolts_legacy, p),
                     c.text(C::current_raw, p),
                     c.text(C::milliamps_running, p),
                     c.text(C::milliamps_classification, p),
                     c.text(C::temperature_raw, p),
                     c.text(C::degrees_c, p)};
  }
  return rows;
}

void append_panel_log_lines(std::string& out, const ControlModel& controls, const Reading& reading) {
  for (const LogRow& row : panel_log_rows(controls, reading)) append_log_line(out, row);
}

}  // namespace qlm
