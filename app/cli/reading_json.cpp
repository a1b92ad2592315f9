#include "reading_json.h"

#include <array>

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

// One field by its table name; a code also as NAME_code.
void add_field(Json& into, const Reading& reading, const FieldInfo& field, int port) {
  const int reg = register_byte(field.register_number, is_per_port_register(field.register_number) ? port : 0);
  const int value = field.value_in(reading.value_of(reg));
  const bool is_code = field.report.texts != CodeTable::kNone;
  if (!read_ok(reading, reg)) {
    into[std::string(field.name)] = nullptr;
    if (is_code) into[std::string(field.name) + "_code"] = nullptr;
  } else if (const std::optional<std::string_view> text = field_text(field, value)) {
    into[std::string(field.name)] = std::string(*text);
    into[std::string(field.name) + "_code"] = value;
  } else {
    into[std::string(field.name)] = value;
  }
}

void add_fields(Json& into, const Reading& reading, int register_number, int port) {
  for (const FieldInfo& field : register_fields(register_number)) add_field(into, reading, field, port);
}

Json port_json(const Reading& reading, const PortDecode& decoded, int port) {
  Json j;
  j["port"] = port + 1;
  // What a port is doing first (its status, then its other read-only
  // fields), then its control bits.
  for (const FieldId id : kPortStatusFields) add_field(j, reading, field_info(id, port), port);
  for (const bool writable : {false, true})
    for (const FieldInfo& field : all_fields())
      if (is_per_port_register(field.register_number) && field.writable == writable &&
          field.report.status_column < 0)
        add_field(j, reading, field, port);
  for (const MeasurementInfo& keys : kMeasurementInfo) {
    const RawMeasurement& m = decoded.measurement(keys.measurement);
    const int low = low_register(keys.measurement);
    const bool ok = read_ok(reading, register_byte(low, port)) &&
                    read_ok(reading, register_byte(low + 1, port));
    Json pair;
    pair["raw"] = ok ? Json(m.raw) : Json(nullptr);
    pair["active"] = ok ? Json(m.active ? 1 : 0) : Json(nullptr);
    for (const Conversion* c : keys.conversions)
      pair[std::string(c->name)] = ok ? Json(m.raw / c->divisor) : Json(nullptr);
    j[std::string(keys.name)] = std::move(pair);
  }
  // Derived from the measurements: null when a read they need failed.
  Json derived = Json::object();
  for (const DerivedQuantity& q : kDerivedQuantities) {
    const std::optional<double> value = q.of(reading, port);
    derived[std::string(q.name)] = value ? Json(*value) : Json(nullptr);
  }
  j["power"] = std::move(derived);
  return j;
}

}  // namespace

Json reading_json(const Reading& reading) {
  const ChipDecode decoded = decode(reading);
  Json j;
  j["type"] = "reading";
  j["time"] = iso8601_utc_ms(reading.time);
  j["address"] = reading.address();
  Json chip = Json::object();
  add_field(chip, reading, field_info(FieldId::chip_id), 0);
  add_field(chip, reading, field_info(FieldId::chip_revision), 0);
  j["chip"] = {{"id", chip["chip_id"]}, {"revision", chip["chip_revision"]}};
  Json global = Json::object();
  add_fields(global, reading, kRegGlobalControl, 0);
  add_fields(global, reading, kRegTest, 0);
  j["global"] = std::move(global);
  Json ports = Json::array();
  for (int p = 0; p < kPortCount; ++p) ports.push_back(port_json(reading, decoded.ports[p], p));
  j["ports"] = std::move(ports);
  Json registers = Json::array();
  for (const RegisterRead& r : reading.reads)
    registers.push_back({{"byte", r.register_byte},
                         {"value", r.failed() ? Json(nullptr) : Json(r.value)}});
  j["registers"] = std::move(registers);
  return j;
}

std::string json_line(const Json& document) {
  // Texts from the chip's code tables are ASCII; replace keeps any other
  // byte from stopping the output.
  return document.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace qlm::tool
