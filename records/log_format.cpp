#include "log_format.h"

#include <ctime>

#include "text_forms.h"

namespace qlm {

namespace {

constexpr std::array<std::string_view, kLogColumnCount> kColumns{
    "time",          "address",          "mode",           "port",
    "function",      "detect_status",    "class",          "fault",
    "discovery_fail", "function_done",   "port_fault",     "resistance_raw",
    "microamps",     "voltage_raw",      "volts_running",  "volts_legacy",
    "current_raw",   "milliamps_running", "milliamps_classification",
    "temperature_raw", "degrees_c",        "watts"};

std::string text(ShortText t) { return std::string(t.view()); }

}  // namespace

const std::array<std::string_view, kLogColumnCount>& log_columns() { return kColumns; }

std::string watts_text(std::optional<double> watts) {
  return watts ? text(fixed_text(*watts, 3)) : std::string();
}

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
    rows[p] = LogRow{time,
                     address,
                     std::string(mode),
                     std::to_string(p + 1),
                     std::string(function_texts()[port.function]),
                     std::string(detect_status_text(port.detect_status)),
                     std::string(class_text(port.power_class)),
                     std::string(fault_text(port.fault)),
                     std::string(bit_text(port.discovery_fail)),
                     std::string(bit_text(port.function_done)),
                     std::string(bit_text(port.port_fault)),
                     text(integer_text(port.resistance.raw)),
                     text(integer_text(round_half_even(port.microamps))),
                     text(integer_text(port.voltage.raw)),
                     text(fixed_text(port.volts_running, 3)),
                     text(fixed_text(port.volts_legacy, 3)),
                     text(integer_text(port.current.raw)),
                     text(fixed_text(port.milliamps_running, 2)),
                     text(fixed_text(port.milliamps_classification, 2)),
                     text(integer_text(port.temperature.raw)),
                     text(integer_text(round_half_even(port.degrees_c))),
                     watts_text(port_power_watts(reading, p))};
  }
  return rows;
}

}  // namespace qlm
