#pragma once
// The simulated module's bench: what hangs on each port's cable, the port
// supply and the room the module stands in, and how its bus misbehaves. The
// chip model reads the devices, the supply and the room; the module around it
// reads the bus. Scenario files, the tool's `bench` command and the state the
// programs share all write a bench in one JSON form (bench_json.h).
#include <array>
#include <cstdint>
#include <map>

namespace qlm {

// What hangs on a port's cable, in the terms the chip measures it.
struct AttachedDevice {
  enum class Kind : uint8_t {
    kNothing,        // an open cable
    kPoweredDevice,  // a valid signature and a class
    kLegacy,         // no valid signature, but the capacitance of an older device
    kSignatureLow,   // a signature resistance below the valid range
    kSignatureHigh,  // a signature resistance above it
    kShort,          // the pair shorted: no signature, and a powered port overloads
  };
  Kind kind = Kind::kNothing;
  double detect_microamps = 0;  // detection current at the detection voltage
  double class_milliamps = 0;   // current drawn during classification
  // The running current once powered: `load_watts` when above 0 (the current
  // then follows the supply), else `load_milliamps`.
  double load_milliamps = 0;
  // A load that changes by itself: in every `surge_period_ms` the first
  // `surge_ms` draw the load above, the rest `rest_milliamps` or `rest_watts`
  // (period 0: always the load above).
  int64_t surge_period_ms = 0;
  int64_t surge_ms = 0;
  double rest_milliamps = 0;
  double wander_milliamps = 0;  // slow swing of the running current, +- mA
  double load_watts = 0;
  double rest_watts = 0;
  // > 0: the device is pulled out this long after it was plugged in.
  int64_t leaves_after_ms = 0;
  bool operator==(const AttachedDevice&) const = default;
};

// A device of `kind` with the signature and classification current the chip
// sees from such a device; a powered device of class `power_class` (0 to 4).
AttachedDevice device_of_kind(AttachedDevice::Kind kind, int power_class = 0);

// The module's cabling: port 1 a class-2 device, port 2 open, port 3 a legacy
// device, port 4 a device drawing more than the overload limit for the first
// 100 s of every 5 minutes and less the rest of the time.
std::array<AttachedDevice, 4> default_attached_devices();

// How the bus between the bridge and the chip misbehaves.
struct BusFaults {
  bool no_answer = false;             // nothing acknowledges the chip's address
  std::map<int, int> failing;         // register byte -> status every transfer of it returns
  std::map<int, uint8_t> loose_bits;  // register byte -> bits a write leaves at 0
  int hang_ms = 0;                    // > 0: each transfer waits this long, then times out
  int transfer_us = 0;                // each transfer takes this long, as through a slow bridge
  bool operator==(const BusFaults&) const = default;
};

struct ModuleBench {
  std::array<AttachedDevice, 4> ports = default_attached_devices();
  double supply_volts = 48.0;     // the port supply, before its slow sag
  double ambient_degrees = 27.0;  // the room, before its slow swing
  BusFaults bus;
  bool operator==(const ModuleBench&) const = default;
};

// Limits of the chip's supply monitor and thermal shutdown.
inline constexpr double kUnderVoltageVolts = 45.0;  // below: UV/OV fault of powered ports
inline constexpr double kOverVoltageVolts = 57.0;   // above: the same
inline constexpr double kShutdownDegrees = 140.0;   // ambient at which the chip shuts down
// The status of a transfer on a hanging bus: the bridge's time-out (ETIMEDOUT).
inline constexpr int kBusTimeoutStatus = 110;

// How the module's time runs: with the wall clock (as a real module), or the
// user's: standing still, moved on by `step_ms` after every read
// cycle, or `factor` times as fast as the wall clock. `advance` moves any of
// them on by hand.
struct ClockSetting {
  enum class Mode : uint8_t { kWall, kFrozen, kStepped, kSpeed };
  Mode mode = Mode::kWall;
  int64_t step_ms = 0;  // kStepped
  double factor = 1;    // kSpeed
  bool operator==(const ClockSetting&) const = default;
};

}  // namespace qlm
