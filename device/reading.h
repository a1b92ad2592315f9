#pragma once
// One reading of the chip: the 51 register bytes as the read sequence used
// them, which reads failed, and their decode into physical quantities. A
// plain value: it knows nothing of who shows, logs or exports it.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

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

struct PortDecode {
  int port = 0;  // index 0..3
  // register 2
  int function = 0;
  bool discovery_fault_disable = false;
  bool disconnect_disable = false;
  // register 3
  bool port_disable = false;
  bool a_to_d_start = false;
  bool a_to_d_abort = false;
  bool class_power_limit_enable = false;
  // register 4
  bool discovery_fail = false;
  bool function_done = false;
  int power_class = 0;
  int fault = 0;
  // register 5
  bool a_to_d_active = false;
  int detect_status = 0;
  // register 0
  bool port_fault = false;
  // registers 6 to 13
  RawMeasurement resistance, voltage, current, temperature;
  double microamps = 0;
  double volts_running = 0;
  double volts_legacy = 0;
  double milliamps_running = 0;
  double milliamps_classification = 0;
  double degrees_c = 0;
  double watts = 0;  // power_watts(volts_running, milliamps_running)

  const RawMeasurement& measurement(Measurement m) const;
};

struct ChipDecode {
  int chip_id = 0;
  int chip_revision = 0;
  // register 1
  bool tsd_fault = false;
  bool ac_high = false;
  bool ac_low = false;
  bool uv_ov_faults_disable = false;
  bool all_ports_disable = false;
  bool software_reset = false;
  // register 15
  bool tsd_test = false;
  bool discovery_halt = false;
  bool discovery_timers_disable = false;
  bool por_disable = false;
  bool dc_disconnect_timer_disable = false;
  bool ted_timer_disable = false;
  std::array<PortDecode, kPortCount> ports{};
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
// The module's power, the sum of its four ports; nothing when any port's is unknown.
std::optional<double> module_power_watts(const Reading& reading);
// The same sum over a decode, for consumers that keep decodes only.
double module_power_watts(const ChipDecode& decoded);

// One named field's value in a reading.
int field_value(const Reading& reading, const FieldRef& field);

}  // namespace qlm
