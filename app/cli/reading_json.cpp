#include "reading_json.h"

#include <array>

#include "log_format.h"

namespace qlm::tool {

namespace {

struct MeasurementKeys {
  Measurement measurement;
  const char* name;
  std::array<const Conversion*, 2> conversions;  // the second may be null
};

constexpr std::array<MeasurementKeys, 4> kMeasurementKeys{{
    {Measurement::kResistance, "resistance", {&conversion::kMicroamps, nullptr}},
    {Measurement::kVoltage, "voltage", {&conversion::kVoltsRunning, &conversion::kVoltsLegacy}},
    {Measurement::kCurrent,
     "current",
     {&conversion::kMilliampsRunning, &conversion::kMilliampsClassification}},
    {Measurement::kTemperature, "temperature", {&conversion::kDegreesC, nullptr}},
}};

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
  const bool is_code = code_text(field, 0).has_value();
  if (!read_ok(reading, reg)) {
    into[std::string(field.name)] = nullptr;
    if (is_code) into[std::string(field.name) + "_code"] = nullptr;
  } else if (std::optional<std::string> text = code_text(field, value)) {
    into[std::string(field.name)] = *text;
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
  // What a port is doing first, then its control bits.
  using F = FieldId;
  for (F id : {F::function, F::detect_status, F::power_class, F::fault, F::discovery_fail,
               F::function_done})
    add_field(j, reading, field_info(id), port);
  add_field(j, reading, field_info(F::port_fault, port), port);
  for (F id : {F::a_to_d_active, F::discovery_fault_disable, F::disconnect_disable, F::port_disable,
               F::a_to_d_start, F::a_to_d_abort, F::class_power_limit_enable})
    add_field(j, reading, field_info(id), port);
  for (const MeasurementKeys& keys : kMeasurementKeys) {
    const RawMeasurement& m = decoded.measurement(keys.measurement);
    const int low = low_register(keys.measurement);
    const bool ok = read_ok(reading, register_byte(low, port)) &&
                    read_ok(reading, register_byte(low + 1, port));
    Json pair;
    pair["raw"] = ok ? Json(m.raw) : Json(nullptr);
    pair["active"] = ok ? Json(m.active ? 1 : 0) : Json(nullptr);
    for (const Conversion* c : keys.conversions)
      if (c) pair[std::string(c->name)] = ok ? Json(m.raw / c->divisor) : Json(nullptr);
    j[keys.name] = std::move(pair);
  }
  // Derived from the voltage and the current: null when either read failed.
  const std::optional<double> watts = port_power_watts(reading, port);
  j["power"] = {{"watts", watts ? Json(*watts) : Json(nullptr)}};
  return j;
}

}  // namespace

std::optional<std::string> code_text(const FieldInfo& field, int value) {
  switch (field.id) {
    case FieldId::function: return std::string(function_texts()[value]);
    case FieldId::power_class: return std::string(class_text(value));
    case FieldId::fault: return std::string(fault_text(value));
    case FieldId::detect_status: return std::string(detect_status_text(value));
    default: return std::nullopt;
  }
}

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
