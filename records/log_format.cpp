#include "log_format.h"

#include <ctime>

#include "text_forms.h"

namespace qlm {

namespace {

constexpr std::array<std::string_view, kLogColumnCount> make_columns() {
  std::array<std::string_view, kLogColumnCount> columns{"time", "address", "mode", "port"};
  std::size_t i = 4;
  for (const FieldId id : kPortStatusFields) columns[i++] = field_info(id).name;
  for (const MeasurementInfo& m : kMeasurementInfo) {
    columns[i++] = m.raw_name;
    for (const Conversion* c : m.conversions)
      if (c) columns[i++] = c->name;
  }
  for (const DerivedQuantity& q : kDerivedQuantities) columns[i++] = q.name;
  return columns;
}

constexpr std::array<std::string_view, kLogColumnCount> kColumns = make_columns();
static_assert(kColumns[4] == "function" && kColumns[kLogColumnCount - 1] == "watts");

std::string text(ShortText t) { return std::string(t.view()); }

}  // namespace

const std::array<std::string_view, kLogColumnCount>& log_columns() { return kColumns; }

std::string quantity_text(const DerivedQuantity& q, std::optional<double> value) {
  return value ? text(fixed_text(*value, q.decimals)) : std::string();
}

std::string watts_text(std::optional<double> watts) { return quantity_text(kPortWatts, watts); }

std::string iso8601_utc_ms(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  long millis = static_cast<long>(ms % 1000);
  if (millis < 0) {  // before 1970: floor, not truncate
    millis += 1000;
    --seconds;
  }
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char buffer[40];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &tm);
  char out[48];
  std::snprintf(out, sizeof out, "%s.%03ldZ", buffer, millis);
  return out;
}

void append_csv_field(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string log_header_line() {
  std::string line;
  for (std::size_t i = 0; i < kColumns.size(); ++i) {
    if (i) line += ',';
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
    std::size_t i = 0;
    row[i++] = time;
    row[i++] = address;
    row[i++] = std::string(mode);
    row[i++] = std::to_string(p + 1);
    for (const FieldId id : kPortStatusFields) row[i++] = value_text(field_info(id, p), port[id]);
    for (const MeasurementInfo& m : kMeasurementInfo) {
      const int raw = port.measurement(m.measurement).raw;
      row[i++] = text(integer_text(raw));
      for (const Conversion* c : m.conversions)
        if (c) row[i++] = text(conversion_text(*c, raw));
    }
    for (const DerivedQuantity& q : kDerivedQuantities) row[i++] = quantity_text(q, q.of(reading, p));
  }
  return rows;
}

}  // namespace qlm
