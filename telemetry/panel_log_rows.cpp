/*
 * Builds the four log rows of a cycle from the texts held in the control model, taking only the
 * time and address from the reading. The watts have no label to copy here, so they are computed
 * from the volts and milliamps texts of the same row. Since the rows reflect the model at the
 * moment of the call, it must already show the reading that is passed in.
 */
#include "panel_log_rows.h"

#include <charconv>
#include <optional>

#include "text_forms.h"

namespace qlm {

namespace {

using C = ControlId;

// The entry a list shows, empty when none is selected.
std::string entry_text(const ControlModel& controls, ControlId id, int element) {
  const int selected = controls.selected(id, element);
  const auto entries = control_entries(id);
  // The sign is tested before the cast, which would turn -1 into a huge index.
  if (selected < 0 || static_cast<std::size_t>(selected) >= entries.size()) return {};
  return std::string(entries[static_cast<std::size_t>(selected)]);
}

// The whole text has to be a number: "12.5" gives 12.5, while an empty text or "12.5 V" gives
// nothing. from_chars ignores the locale, so the decimal separator is a point everywhere.
std::optional<double> number(const std::string& text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The power of what the panel shows for the port, its volts and milliamps
// running (zeroed where the panel zeroes them), so that the row agrees with
// itself; empty when a read of the voltage or current failed.
std::string shown_watts(const ControlModel& c, const Reading& reading, int port) {
  // Serves only as a test that the reads succeeded; its result is not used, as the panel may show
  // zeroed values that differ from it.
  if (!port_power_watts(reading, port)) return {};
  const std::optional<double> volts = number(c.text(C::decivolts_running, port));
  const std::optional<double> milliamps = number(c.text(C::milliamps_running, port));
  if (!volts || !milliamps) return {};
  return watts_text(power_watts(*volts, *milliamps));
}

}  // namespace

std::array<LogRow, kPortCount> panel_log_rows(const ControlModel& c, const Reading& reading) {
  const std::string time = iso8601_utc_ms(reading.time);
  const std::string address = std::to_string(reading.address());
  const std::string mode = entry_text(c, C::mode_list, 0);
  std::array<LogRow, kPortCount> rows;
  for (int p = 0; p < kPortCount; ++p) {
    // The order is the column order: index 0 is the time, 1 to 10 the port's states, 11 to 21 the
    // measurements. LogRowStore cuts rows by these indices, so moving an entry means changing its
    // column groups too.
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
                     c.text(C::degrees_c, p),
                     shown_watts(c, reading, p)};
  }
  return rows;
}

void append_panel_log_lines(std::string& out, const ControlModel& controls, const Reading& reading) {
  for (const LogRow& row : panel_log_rows(controls, reading)) append_log_line(out, row);
}

}  // namespace qlm
