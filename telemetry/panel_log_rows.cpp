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

// The controls each column takes its text from, found once: a field's, a raw
// count's or a converted value's; a derived quantity's two inputs'.
struct ColumnSource {
  ControlId control = C::chip_id;
  ControlKind kind = ControlKind::kValueLabel;
  ControlId second = C::chip_id;
};

const std::array<ColumnSource, kLogColumnCount>& column_sources() {
  static const std::array<ColumnSource, kLogColumnCount> sources = [] {
    std::array<ColumnSource, kLogColumnCount> made{};
    for (std::size_t i = 0; i < kLogColumnCount; ++i) {
      const LogColumn& column = kLogColumns[i];
      ColumnSource& s = made[i];
      switch (column.value) {
        case ColumnValue::kField: s.control = control_of(column.field); break;
        case ColumnValue::kRaw: s.control = raw_control(column.measurement); break;
        case ColumnValue::kConverted: s.control = value_control(*column.conversion); break;
        case ColumnValue::kDerived:
          s.control = value_control(*column.derived->inputs[0]);
          s.second = value_control(*column.derived->inputs[1]);
          break;
        default: break;
      }
      s.kind = control_info(s.control).kind;
    }
    return made;
  }();
  return sources;
}

// A derived quantity of what the panel shows for the port, its inputs' values
// (zeroed where the panel zeroes them), so that the row agrees with itself;
// empty when a read it needs failed.
std::string shown_quantity(const ControlModel& c, const DerivedQuantity& q, const ColumnSource& s,
                           const Reading& reading, int port) {
  if (!q.of(reading, port)) return {};
  const std::optional<double> first = number(c.text(s.control, port));
  const std::optional<double> second = number(c.text(s.second, port));
  if (!first || !second) return {};
  return quantity_text(q, q.from(*first, *second));
}

// The text of the control that shows a field, as the log writes it.
std::string shown_field(const ControlModel& c, const ColumnSource& s, int port) {
  switch (s.kind) {
    case ControlKind::kFunctionList: return entry_text(c, s.control, port);
    case ControlKind::kCheckBox: return std::string(bit_text(c.checked(s.control, port)));
    default: return c.text(s.control, port);
  }
}

}  // namespace

std::array<LogRow, kPortCount> panel_log_rows(const ControlModel& c, const Reading& reading) {
  const std::string time = iso8601_utc_ms(reading.time);
  const std::string address = std::to_string(reading.address());
  const std::string mode = entry_text(c, C::mode_list, 0);
  const std::array<ColumnSource, kLogColumnCount>& sources = column_sources();
  std::array<LogRow, kPortCount> rows;
  for (int p = 0; p < kPortCount; ++p) {
    LogRow& row = rows[p];
    for (std::size_t i = 0; i < kLogColumnCount; ++i) {
      const LogColumn& column = kLogColumns[i];
      const ColumnSource& source = sources[i];
      switch (column.value) {
        case ColumnValue::kTime: row[i] = time; break;
        case ColumnValue::kAddress: row[i] = address; break;
        case ColumnValue::kMode: row[i] = mode; break;
        case ColumnValue::kPort: row[i] = std::to_string(p + 1); break;
        case ColumnValue::kField: row[i] = shown_field(c, source, p); break;
        case ColumnValue::kRaw:
        case ColumnValue::kConverted: row[i] = c.text(source.control, p); break;
        case ColumnValue::kDerived: row[i] = shown_quantity(c, *column.derived, source, reading, p); break;
      }
    }
  }
  return rows;
}

void append_panel_log_lines(std::string& out, const ControlModel& controls, const Reading& reading) {
  for (const LogRow& row : panel_log_rows(controls, reading)) append_log_line(out, row);
}

}  // namespace qlm
