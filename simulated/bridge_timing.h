#pragma once
// The timing of a slow USB-to-I2C bridge laid over the simulated module, which
// answers at once: each bus transfer (a byte read or write through
// MiscCommand, and the four SMBus word and block transfers) takes at least the
// given wall time, measured from the moment it is handed in. Opening, closing,
// listing, the EEPROM-supply command and PostWriteStatus put nothing on the
// bus and stay instant.
//
// The wait comes after the wrapped call has returned, outside anything the
// module holds while it answers, so modules that share state wait side by side.
// A call that raises an AdapterError (a bridge pulled out) raises at once.
#include <chrono>
#include <functional>
#include <memory>

#include "adapter_control.h"

namespace qlm {

// Waits until the given moment; tests pass one that records instead.
using WaitUntil = std::function<void(std::chrono::steady_clock::time_point)>;

// `control` unchanged when `per_transfer` is zero or less. Empty `wait_until`:
// the calling thread sleeps.
std::unique_ptr<AdapterControl> with_bridge_timing(std::unique_ptr<AdapterControl> control,
                                                   std::chrono::microseconds per_transfer,
                                                   WaitUntil wait_until = {});

}  // namespace qlm
