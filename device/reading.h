#pragma once
// One reading of the chip: the 51 register bytes as the read sequence used
// them, which reads failed, and their decode into physical quantities. A
// plain value: it knows nothing of who shows, logs or exports it.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "chip.h"

namespace qlm {

inline constexpr int kReadsPerCycle = 51;

struct RegisterRead {
  int16_t register_byte = 0;
  // The transfer value after the read: the byte read, or on a failed read
  // what the previous read of the same transfer value left (0 at the start).
  int16_t value = 0;
  int16_t status = 0;  // the adapter's status, 0 for success
  bool failed() const { return status != 0; }
};

struct Reading {
  std::chrono::system_clock::time_point time{};  // when the last read returned
  int16_t bus_address = 0;                       // 7-bit address * 2
  std::array<RegisterRead, kReadsPerCycle> reads{};

  int address() const { return bus_address / 2; }
  int failed_count() const;
  // The first failed read, or nullptr when every read succeeded.
  const RegisterRead* first_failure() const;
  // The value used for a register byte of the sequence (0 for one it does not read).
  int16_t value_of(int register_byte) const;
};

// A measurement as the chip reports it: raw count and active flag.
struct RawMeasurement {
  int raw = 0;
  bool active = false;
};

// Every field's value by its FieldId, as the chip table decodes it.
class FieldValues {
 public:
  int operator[](FieldId id) const { return values_[static_cast<std::size_t>(id)]; }
  int& operator[](FieldId id) { return values_[static_cast<std::size_t>(id)]; }

 private:
  std::array<int, kFieldCount> values_{};
};

struct PortDecode {
  int port = 0;  // index 0..3
  // The fields of registers 2 to 5 of this port, and its fault bit of
  // register 0; the global fields read 0 here.
  FieldValues fields;
  // registers 6 to 13
  RawMeasurement resistance, voltage, current, temperature;
  double microamps = 0;
  double volts_running = 0;
  double volts_legacy = 0;
  double milliamps_running = 0;
  double milliamps_classification = 0;
  double degrees_c = 0;
  double watts = 0;  // power_watts(volts_running, milliamps_running)

  int operator[](FieldId id) const { return fields[id]; }
  const RawMeasurement& measurement(Measurement m) const;
};

struct ChipDecode {
  // The fields of the global registers 0, 1 and 15; the per-port ones read 0 here.
  FieldValues fields;
  std::array<PortDecode, kPortCount> ports{};

  int operator[](FieldId id) const { return fields[id]; }
};

// A port's power while it runs, in watts: volts running x milliamps running /
// 1000. The one place the formula lives; every output takes it from here.
constexpr double power_watts(double volts_running, double milliamps_running) {
  return volts_running * milliamps_running / 1000.0;
}

// Physical quantities with no display rule: nothing zeroed, nothing hidden.
ChipDecode decode(const Reading& reading);

// Whether both reads of a port's measurement pair succeeded: a failed read
// leaves a stale byte, and nothing decoded from it is known.
bool measurement_read_ok(const Reading& reading, Measurement m, int port);

// A port's power (index 0..3), or nothing when a read of its voltage or current failed.
std::optional<double> port_power_watts(const Reading& reading, int port);

// A quantity computed from two of a port's converted values rather than
// read. Every output takes it from this row: the log, CSV and table column
// (name, heading), the JSON key (name, under "power"), the Prometheus family
// (metric, help); the panel's log computes it from the values its row shows.
struct DerivedQuantity {
  std::string_view name;     // "watts"
  std::string_view heading;  // its column's in `qlm6610 read`'s table: "W"
  std::string_view unit;     // "W"
  int decimals;              // of its text form
  std::array<const Conversion*, 2> inputs;  // what it is computed from
  double (*from)(double first, double second);
  std::string_view metric;  // its Prometheus family, per port
  std::string_view help;

  // Its value in a reading: nothing when a read of either input failed.
  std::optional<double> of(const Reading& reading, int port) const;
};
inline constexpr DerivedQuantity kPortWatts{
    "watts", "W", "W", 3, {&conversion::kVoltsRunning, &conversion::kMilliampsRunning},
    power_watts, "qlm6610_port_power_watts",
    "Port power, voltage times current while the port is powered, in watts."};
// Every derived quantity, in the order the outputs list them after the measurements.
inline constexpr auto kDerivedQuantities = std::to_array<DerivedQuantity>({kPortWatts});
// The module's power, the sum of its four ports; nothing when any port's is unknown.
std::optional<double> module_power_watts(const Reading& reading);
// The same sum over a decode, for consumers that keep decodes only.
double module_power_watts(const ChipDecode& decoded);

// One named field's value in a reading.
int field_value(const Reading& reading, const FieldRef& field);

}  // namespace qlm
