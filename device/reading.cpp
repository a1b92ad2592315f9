#include "reading.h"

namespace qlm {

int Reading::failed_count() const {
  int n = 0;
  for (const RegisterRead& r : reads) n += r.failed() ? 1 : 0;
  return n;
}

const RegisterRead* Reading::first_failure() const {
  for (const RegisterRead& r : reads)
    if (r.failed()) return &r;
  return nullptr;
}

int16_t Reading::value_of(int register_byte) const {
  for (const RegisterRead& r : reads)
    if (r.register_byte == register_byte) return r.value;
  return 0;
}

const RawMeasurement& PortDecode::measurement(Measurement m) const {
  switch (m) {
    case Measurement::kResistance: return resistance;
    case Measurement::kVoltage: return voltage;
    case Measurement::kCurrent: return current;
    case Measurement::kTemperature: break;
  }
  return temperature;
}

int field_value(const Reading& reading, const FieldRef& field) {
  return field.field->value_in(reading.value_of(field.register_byte()));
}

bool measurement_read_ok(const Reading& reading, Measurement m, int port) {
  const int low = register_byte(low_register(m), port);
  const int high = register_byte(low_register(m) + 1, port);
  bool low_ok = false, high_ok = false;
  for (const RegisterRead& r : reading.reads) {
    if (r.register_byte == low) low_ok = !r.failed();
    if (r.register_byte == high) high_ok = !r.failed();
  }
  return low_ok && high_ok;
}

std::optional<double> port_power_watts(const Reading& reading, int port) {
  if (!measurement_read_ok(reading, Measurement::kVoltage, port) ||
      !measurement_read_ok(reading, Measurement::kCurrent, port))
    return std::nullopt;
  const auto raw = [&](Measurement m) {
    const int low = low_register(m);
    return decode_pair(reading.value_of(register_byte(low, port)),
                       reading.value_of(register_byte(low + 1, port))).raw;
  };
  return power_watts(raw(Measurement::kVoltage) / conversion::kVoltsRunning.divisor,
                     raw(Measurement::kCurrent) / conversion::kMilliampsRunning.divisor);
}

std::optional<double> module_power_watts(const Reading& reading) {
  double sum = 0;
  for (int p = 0; p < kPortCount; ++p) {
    const std::optional<double> watts = port_power_watts(reading, p);
    if (!watts) return std::nullopt;
    sum += *watts;
  }
  return sum;
}

double module_power_watts(const ChipDecode& decoded) {
  double sum = 0;
  for (const PortDecode& port : decoded.ports) sum += port.watts;
  return sum;
}

namespace {

bool bit(int byte, FieldId id, int port = 0) { return field_info(id, port).value_in(byte) != 0; }
int code(int byte, FieldId id) { return field_info(id).value_in(byte); }

RawMeasurement pair(const Reading& r, Measurement m, int port) {
  const int low = low_register(m);
  const MeasurementPair p = decode_pair(r.value_of(register_byte(low, port)),
                                        r.value_of(register_byte(low + 1, port)));
  return {p.raw, p.active != 0};
}

}  // namespace

ChipDecode decode(const Reading& r) {
  using F = FieldId;
  ChipDecode d;
  const int faults = r.value_of(register_byte(kRegFaults));
  d.chip_id = code(faults, F::chip_id);
  d.chip_revision = code(faults, F::chip_revision);

  const int global = r.value_of(register_byte(kRegGlobalControl));
  d.tsd_fault = bit(global, F::tsd_fault);
  d.ac_high = bit(global, F::ac_high);
  d.ac_low = bit(global, F::ac_low);
  d.uv_ov_faults_disable = bit(global, F::uv_ov_faults_disable);
  d.all_ports_disable = bit(global, F::all_ports_disable);
  d.software_reset = bit(global, F::software_reset);

  const int test = r.value_of(register_byte(kRegTest));
  d.tsd_test = bit(test, F::tsd_test);
  d.discovery_halt = bit(test, F::discovery_halt);
  d.discovery_timers_disable = bit(test, F::discovery_timers_disable);
  d.por_disable = bit(test, F::por_disable);
  d.dc_disconnect_timer_disable = bit(test, F::dc_disconnect_timer_disable);
  d.ted_timer_disable = bit(test, F::ted_timer_disable);

  for (int p = 0; p < kPortCount; ++p) {
    PortDecode& port = d.ports[p];
    port.port = p;
    port.port_fault = bit(faults, F::port_fault, p);
    const int function = r.value_of(register_byte(kRegFunction, p));
    port.function = code(function, F::function);
    port.discovery_fault_disable = bit(function, F::discovery_fault_disable);
    port.disconnect_disable = bit(function, F::disconnect_disable);
    const int control = r.value_of(register_byte(kRegPortControl, p));
    port.port_disable = bit(control, F::port_disable);
    port.a_to_d_start = bit(control, F::a_to_d_start);
    port.a_to_d_abort = bit(control, F::a_to_d_abort);
    port.class_power_limit_enable = bit(control, F::class_power_limit_enable);
    const int status = r.value_of(register_byte(kRegPortStatus, p));
    port.discovery_fail = bit(status, F::discovery_fail);
    port.function_done = bit(status, F::function_done);
    port.power_class = code(status, F::power_class);
    port.fault = code(status, F::fault);
    const int detect = r.value_of(register_byte(kRegDetectStatus, p));
    port.a_to_d_active = bit(detect, F::a_to_d_active);
    port.detect_status = code(detect, F::detect_status);

    port.resistance = pair(r, Measurement::kResistance, p);
    port.voltage = pair(r, Measurement::kVoltage, p);
    port.current = pair(r, Measurement::kCurrent, p);
    port.temperature = pair(r, Measurement::kTemperature, p);
    port.microamps = port.resistance.raw / conversion::kMicroamps.divisor;
    port.volts_running = port.voltage.raw / conversion::kVoltsRunning.divisor;
    port.volts_legacy = port.voltage.raw / conversion::kVoltsLegacy.divisor;
    port.milliamps_running = port.current.raw / conversion::kMilliampsRunning.divisor;
    port.milliamps_classification = port.current.raw / conversion::kMilliampsClassification.divisor;
    port.degrees_c = port.temperature.raw / conversion::kDegreesC.divisor;
    port.watts = power_watts(port.volts_running, port.milliamps_running);
  }
  return d;
}

}  // namespace qlm
