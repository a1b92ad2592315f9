#pragma once
// How the simulated module's analogue side moves by itself, so that its
// measurements are worth plotting: loads that wander, a load that surges for
// a while every few minutes, a supply that sags and recovers slowly, and a
// room that warms and cools. All are functions of the module's clock (ms
// since it started), so the module stays deterministic; each starts at zero
// offset, so the first seconds look as the module always did.
#include <cstdint>

#include "simulated_chip.h"

namespace qlm::simulated {

// The running current the device on `port` draws at `now_ms` from a supply
// of `supply_volts` (a load in watts draws more from a lower supply), mA.
double load_milliamps(const AttachedDevice& device, int port, int64_t now_ms, double supply_volts);

// The first moment from `from_ms` on at which the device draws more than
// `limit_milliamps`; INT64_MAX when it never does.
int64_t first_overload_ms(const AttachedDevice& device, int64_t from_ms, double limit_milliamps,
                          double supply_volts);

// Change of the 48 V port supply, volts.
double supply_volts_offset(int64_t now_ms);

// Change of the room's temperature, degrees Celsius.
double ambient_degrees_offset(int64_t now_ms);

}  // namespace qlm::simulated
