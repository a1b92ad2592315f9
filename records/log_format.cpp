/*
 * Turns one chip reading into CSV text. log_rows decodes the reading once and gives each port an
 * array of strings, which append_log_line joins into a line. Header and rows both walk kLogColumns
 * by index, so a name and its values share a position. The rows hold plain text; quoting happens
 * only when a line is joined.
 */
#include "log_format.h"

#include <cstdio>

#include "text_forms.h"

namespace qlm {

namespace {

constexpr std::array<std::string_view, kLogColumnCount> make_columns() {
  std::array<std::string_view, kLogColumnCount> columns{};
  for (std::size_t i = 0; i < kLogColumnCount; ++i) columns[i] = kLogColumns[i].name;
  return columns;
}

constexpr std::array<std::string_view, kLogColumnCount> kColumns = make_columns();

std::string text(ShortText t) { return std::string(t.view()); }

}  // namespace

const std::array<std::string_view, kLogColumnCount>& log_columns() { return kColumns; }

std::string quantity_text(const DerivedQuantity& q, std::optional<double> value) {
  return value ? text(fixed_text(*value, q.decimals)) : std::string();
}

std::string watts_text(std::optional<double> watts) { return quantity_text(kPortWatts, watts); }

std::string iso8601_utc_ms(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // Floored, not truncated: a time before 1970 keeps its own second.
  const auto ms = floor<milliseconds>(time);
  // Floored to the day as well, so ms - day is never negative: 1 ms before 1970 gives 1969-12-31
  // and 23:59:59.999.
  const auto day = floor<days>(ms);
  const year_month_day date{day};
  const hh_mm_ss clock{ms - day};
  char out[48];
  std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
  return out;
}

void append_csv_field(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    // A quote is written twice inside the quoted field: a,"b" becomes "a,""b""".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string log_header_line() {
  std::string line;
  for (std::size_t i = 0; i < kColumns.size(); ++i) {
    if (i) line += ',';
    // Names go out without append_csv_field, so a column name in the chip table must hold no
    // comma, quote or line break.
    line += kColumns[i];
  }
  line += '\n';
  return line;
}

void append_log_line(std::string& out, const LogRow& row) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i) out += ',';
    append_csv_field(out, row[i]);
  }
  out += '\n';
}

std::array<LogRow, kPortCount> log_rows(const Reading& reading, std::string_view mode) {
  const ChipDecode d = decode(reading);
  const std::string time = iso8601_utc_ms(reading.time);
  const std::string address = std::to_string(reading.address());
  std::array<LogRow, kPortCount> rows;
  for (int p = 0; p < kPortCount; ++p) {
    const PortDecode& port = d.ports[p];
    LogRow& row = rows[p];
    for (std::size_t i = 0; i < kLogColumnCount; ++i) {
      const LogColumn& column = kLogColumns[i];
      switch (column.value) {
        case ColumnValue::kTime: row[i] = time; break;
        case ColumnValue::kAddress: row[i] = address; break;
        case ColumnValue::kMode: row[i] = std::string(mode); break;
        case ColumnValue::kPort: row[i] = std::to_string(p + 1); break;
        // The column list is built once from the field without a port; the port's own entry is
        // looked up here before its code is turned into text.
        case ColumnValue::kField: row[i] = value_text(field_info(column.field, p), port[column.field]); break;
        case ColumnValue::kRaw: row[i] = text(integer_text(port.measurement(column.measurement).raw)); break;
        case ColumnValue::kConverted:
          row[i] = text(conversion_text(*column.conversion, port.measurement(column.measurement).raw));
          break;
        // Computed from the reading itself, not from the decoded ports, with p counted from 0. An
        // unknown quantity leaves an empty field, so the columns after it keep their place.
        case ColumnValue::kDerived: row[i] = quantity_text(*column.derived, column.derived->of(reading, p)); break;
      }
    }
  }
  return rows;
}

}  // namespace qlm
