/*
 * Turns the bytes of one Reading into counts, flags and physical quantities. Lookups go by
 * register byte over the stored reads, so nothing here touches the bus or changes the reading.
 * decode works on whatever bytes are there, including those a failed read carried over, while the
 * functions that return an optional check the read status first and give nothing when an input is
 * unknown.
 */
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

// The first read with a matching register byte wins. A 0 can be a real zero, a failed read's
// leftover or a register byte not found, so it proves nothing by itself.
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

// Both flags start false, so a pair with a half missing from the reads counts as failed too.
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

// The converted values reach the formula in the order of inputs. For kPortWatts, 48 V and 100 mA
// give 48 * 100 / 1000 = 4.8 W.
std::optional<double> DerivedQuantity::of(const Reading& reading, int port) const {
  std::array<double, 2> values{};
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Measurement m = measurement_of(*inputs[i]);
    if (!measurement_read_ok(reading, m, port)) return std::nullopt;
    const int low = low_register(m);
    const int raw = decode_pair(reading.value_of(register_byte(low, port)),
                                reading.value_of(register_byte(low + 1, port))).raw;
    values[i] = raw / inputs[i]->divisor;
  }
  return from(values[0], values[1]);
}

std::optional<double> port_power_watts(const Reading& reading, int port) {
  return kPortWatts.of(reading, port);
}

std::optional<double> module_power_watts(const Reading& reading) {
  double sum = 0;
  for (int p = 0; p < kPortCount; ++p) {
    const std::optional<double> watts = port_power_watts(reading, p);
    // One unknown port makes the total unknown; a sum over the others would pass for a smaller
    // real load.
    if (!watts) return std::nullopt;
    sum += *watts;
  }
  return sum;
}

// A decode carries no read status, so unlike the overload for a Reading this also adds power
// worked out from stale bytes.
double module_power_watts(const ChipDecode& decoded) {
  double sum = 0;
  for (const PortDecode& port : decoded.ports) sum += port.watts;
  return sum;
}

namespace {

RawMeasurement pair(const Reading& r, Measurement m, int port) {
  const int low = low_register(m);
  const MeasurementPair p = decode_pair(r.value_of(register_byte(low, port)),
                                        r.value_of(register_byte(low + 1, port)));
  return {p.raw, p.active != 0};
}

}  // namespace

ChipDecode decode(const Reading& r) {
  ChipDecode d;
  for (const FieldInfo& f : all_fields()) {
    if (is_per_port_register(f.register_number)) {
      for (int p = 0; p < kPortCount; ++p)
        d.ports[p].fields[f.id] = f.value_in(r.value_of(register_byte(f.register_number, p)));
    } else if (f.port >= 0) {
      // A field of a global register that belongs to one port, such as its fault bit, is filed
      // under that port and not in the global fields.
      d.ports[f.port].fields[f.id] = f.value_in(r.value_of(register_byte(f.register_number)));
    } else {
      d.fields[f.id] = f.value_in(r.value_of(register_byte(f.register_number)));
    }
  }
  for (int p = 0; p < kPortCount; ++p) {
    PortDecode& port = d.ports[p];
    port.port = p;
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
    // Uses the running conversions just stored, so it has to come after them.
    port.watts = power_watts(port.volts_running, port.milliamps_running);
  }
  return d;
}

}  // namespace qlm
