#include "panel_log_rows.h"

#include <charconv>
#include <optional>

#include "field_controls.h"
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

std::optional<double> number(const std::string& text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A derived quantity of what the panel shows for the port, its inputs' values
// (zeroed where the panel zeroes them), so that the row agrees with itself;
// empty when a read it needs failed.
std::string shown_quantity(const ControlModel& c, const DerivedQuantity& q, const Reading& reading, int port) {
  if (!q.of(reading, port)) return {};
  const std::optional<double> first = number(c.text(value_control(*q.inputs[0]), port));
  const std::optional<double> second = number(c.text(value_control(*q.inputs[1]), port));
  if (!first || !second) return {};
  return quantity_text(q, q.from(*first, *second));
}

// The text of the control that shows a field, as the log writes it.
std::string shown_field(const ControlModel& c, FieldId field, int port) {
  const ControlId id = control_of(field);
  switch (control_info(id).kind) {
    case ControlKind::kFunctionList: return entry_text(c, id, port);
    case ControlKind::kCheckBox: return std::string(bit_text(c.checked(id, port)));
    default: return c.text(id, port);
  }
}

}  // namespace

std::array<LogRow, kPortCount> panel_log_rows(const ControlModel& c, const Reading& reading) {
  const std::string time = iso8601_utc_ms(reading.time);
  const std::string address = std::to_string(reading.address());
  const std::string mode = entry_text(c, C::mode_list, 0);
  std::array<LogRow, kPortCount> rows;
  for (int p = 0; p < kPortCount; ++p) {
    LogRow& row = rows[p];
    for (std::size_t i = 0; i < kLogColumnCount; ++i) {
      const LogColumn& column = kLogColumns[i];
      switch (column.value) {
        case ColumnValue::kTime: row[i] = time; break;
        case ColumnValue::kAddress: row[i] = address; break;
        case ColumnValue::kMode: row[i] = mode; break;
        case ColumnValue::kPort: row[i] = std::to_string(p + 1); break;
        case ColumnValue::kField: row[i] = shown_field(c, column.field, p); break;
        case ColumnValue::kRaw: row[i] = c.text(raw_control(column.measurement), p); break;
        case ColumnValue::kConverted: row[i] = c.text(value_control(*column.conversion), p); break;
        case ColumnValue::kDerived: row[i] = shown_quantity(c, *column.derived, reading, p); break;
      }
    }
  }
  return rows;
}

void append_panel_log_lines(std::string& out, const ControlModel& controls, const Reading& reading) {
  for (const LogRow& row : panel_log_rows(controls, reading)) append_log_line(out, row);
}

}  // namespace qlm
