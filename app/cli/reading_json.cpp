#include "reading_json.h"

#include <array>

#include "json_text.h"
#include "log_format.h"

namespace qlm::tool {

namespace {

// Whether the read of a register byte succeeded: a failed read leaves a stale
// byte, and every value decoded from it is null.
bool read_ok(const Reading& reading, int byte) {
  for (const RegisterRead& r : reading.reads)
    if (r.register_byte == byte) return !r.failed();
  return false;
}

// What a field's key holds: its code's text, else its value; null when its
// register's read failed.
void add_field_value(JsonText& out, const Reading& reading, const FieldInfo& field, int port) {
  const int reg = register_byte(field.register_number, is_per_port_register(field.register_number) ? port : 0);
  const int value = field.value_in(reading.value_of(reg));
  if (!read_ok(reading, reg))
    out.null();
  else if (const std::optional<std::string_view> text = field_text(field, value))
    out.value(*text);
  else
    out.value(value);
}

// One field by its table name; a code also as NAME_code.
void add_field(JsonText& out, const Reading& reading, const FieldInfo& field, int port) {
  add_field_value(out.key(field.name), reading, field, port);
  if (field.report.texts == CodeTable::kNone) return;
  const int reg = register_byte(field.register_number, is_per_port_register(field.register_number) ? port : 0);
  out.key(std::string(field.name) + "_code");
  if (read_ok(reading, reg))
    out.value(field.value_in(reading.value_of(reg)));
  else
    out.null();
}

void add_fields(JsonText& out, const Reading& reading, int register_number, int port) {
  for (const FieldInfo& field : register_fields(register_number)) add_field(out, reading, field, port);
}

void add_port(JsonText& out, const Reading& reading, const PortDecode& decoded, int port) {
  out.begin_object();
  out.key("port").value(port + 1);
  // What a port is doing first (its status, then its other read-only
  // fields), then its control bits.
  for (const FieldId id : kPortStatusFields) add_field(out, reading, field_info(id, port), port);
  for (const bool writable : {false, true})
    for (const FieldInfo& field : all_fields())
      if (is_per_port_register(field.register_number) && field.writable == writable &&
          field.report.status_column < 0)
        add_field(out, reading, field, port);
  for (const MeasurementInfo& keys : kMeasurementInfo) {
    const RawMeasurement& m = decoded.measurement(keys.measurement);
    const int low = low_register(keys.measurement);
    const bool ok = read_ok(reading, register_byte(low, port)) &&
                    read_ok(reading, register_byte(low + 1, port));
    out.key(keys.name).begin_object();
    const auto number_or_null = [&](std::string_view key, auto number) {
      out.key(key);
      if (ok)
        out.value(number);
      else
        out.null();
    };
    number_or_null("raw", m.raw);
    number_or_null("active", m.active ? 1 : 0);
    for (const Conversion* c : keys.conversions) number_or_null(c->name, m.raw / c->divisor);
    out.end_object();
  }
  // Derived from the measurements: null when a read they need failed.
  out.key("power").begin_object();
  for (const DerivedQuantity& q : kDerivedQuantities) out.key(q.name).value(q.of(reading, port));
  out.end_object();
  out.end_object();
}

}  // namespace

std::string reading_json_line(const Reading& reading) {
  const ChipDecode decoded = decode(reading);
  JsonText out(8192);  // a reading takes some 4.4 kB
  out.begin_object();
  out.key("type").value("reading");
  out.key("time").value(iso8601_utc_ms(reading.time));
  out.key("address").value(reading.address());
  out.key("chip").begin_object();
  add_field_value(out.key("id"), reading, field_info(FieldId::chip_id), 0);
  add_field_value(out.key("revision"), reading, field_info(FieldId::chip_revision), 0);
  out.end_object();
  out.key("global").begin_object();
  add_fields(out, reading, kRegGlobalControl, 0);
  add_fields(out, reading, kRegTest, 0);
  out.end_object();
  out.key("ports").begin_array();
  for (int p = 0; p < kPortCount; ++p) add_port(out, reading, decoded.ports[p], p);
  out.end_array();
  out.key("registers").begin_array();
  for (const RegisterRead& r : reading.reads) {
    out.begin_object().key("byte").value(r.register_byte).key("value");
    if (r.failed())
      out.null();
    else
      out.value(r.value);
    out.end_object();
  }
  out.end_array();
  out.end_object();
  return out.line();
}

std::string json_line(const Json& document) {
  // Texts from the chip's code tables are ASCII; replace keeps any other
  // byte from stopping the output.
  return document.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace qlm::tool
