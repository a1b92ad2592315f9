#pragma once
// The read cycle: 51 byte reads, register 0 to register 15 in a fixed order,
// each decoded into its controls at once. No status is examined; a read that
// stores nothing leaves the transfer value as the previous read left it. An
// error raised by the adapter ends the cycle where it happens.
#include <cstdint>

#include "adapter_control.h"
#include "control_model.h"

namespace qlm {

// Divisors of the engineering units: value = raw / divisor.
inline constexpr double kResistanceDivisor = 6.068;     // microamps
inline constexpr double kRunningVoltDivisor = 350.637;  // volts
inline constexpr double kLegacyVoltDivisor = 1402.696;  // volts
inline constexpr double kRunningMilliampDivisor = 36.4078;
inline constexpr double kClassMilliampDivisor = 424.786;
inline constexpr double kDegreesDivisor = 219.0;

inline constexpr int kReadsPerCycle = 51;
inline constexpr int16_t kPowerManagementMode = 2;

void run_read_cycle(ControlModel& controls, int16_t& bus_address, AdapterControl& link);

// Code-to-text: set element `port` of the label array to the code's text; a
// code above 7 changes nothing.
void display_class(ControlModel& controls, const uint8_t& port, const uint8_t& code);
void display_fault(ControlModel& controls, const uint8_t& port, const uint8_t& code);
void display_detect_status(ControlModel& controls, const uint8_t& port, const uint8_t& code);

}  // namespace qlm
