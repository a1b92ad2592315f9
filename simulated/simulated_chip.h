#pragma once
// A model of the QLM6610 on the simulated module: its registers, four ports
// with a different device attached to each, and the control bits that drive
// them. Time comes from the caller (ms); the chip keeps no clock of its own.
//
// The dynamic state is evaluated lazily: a port remembers which program it
// runs (the discovery sequence, a host-driven step, ...) and since when, and a
// read derives the port's phase and measurements from the elapsed time. A
// read therefore costs a few comparisons and one hash for the noise.
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include <vector>

#include "bench.h"
#include "chip.h"

namespace qlm {

// Class code (register 4, bits 5..3) of a classification current.
int class_code_of(double class_milliamps);

class SimulatedChip {
 public:
  // What this chip reports in register 0.
  static constexpr uint8_t kChipId = 2;
  static constexpr uint8_t kChipRevision = 1;

  // Timings of the port programs, ms.
  static constexpr int64_t kDiscoveryMs = 600;  // one detection attempt (measure + back-off)
  static constexpr int64_t kDetectMeasureMs = 400;
  static constexpr int64_t kLegacyDetectMs = 600;
  static constexpr int64_t kClassificationMs = 400;
  static constexpr int64_t kRampMs = 200;
  static constexpr int64_t kOverloadMs = 60;        // over the limit this long: shut off
  // A port the discovery sequence powered and a fault shut off starts the
  // sequence again this long after the fault.
  static constexpr int64_t kFaultRetryMs = 30'000;
  static constexpr int64_t kDcDisconnectMs = 400;   // no load this long: shut off
  static constexpr int64_t kMeasureFunctionMs = 50;  // a single A/D function
  static constexpr int64_t kSampleSlotMs = 20;      // a new A/D sample this often
  static constexpr double kOverloadMilliamps = 400;
  static constexpr double kClassFourOverloadMilliamps = 600;  // 25.5 W at 44 V and more

  // The module's time runs from 0 to kLatestMs (about 70 years), which its
  // store keeps to, so that no sum of times overflows; a saved time past
  // kLatestSavedMs is damage, not state.
  static constexpr int64_t kLatestMs = int64_t{1} << 41;
  static constexpr int64_t kLatestSavedMs = int64_t{1} << 42;

  SimulatedChip(uint64_t seed, int64_t now_ms, ModuleBench bench = {});

  // The bench as it is now.
  const ModuleBench& bench() const { return *bench_; }
  // The bench becomes `next` at `at_ms` (not before the last transfer): a
  // port whose device changed under power keeps its power and meets the new
  // load (a pulled device: the DC disconnect; a short: the overload); one
  // that was searching starts its discovery again. A device that leaves
  // after a while gets its leaving scheduled.
  void change_bench(const ModuleBench& next, int64_t at_ms);
  // Changes to come: each a patch of the bench in its JSON form
  // (bench_json.h), applied at `at_ms` by the first transfer at or after it.
  struct ScheduledChange {
    int64_t at_ms = 0;
    std::string patch;
    bool operator==(const ScheduledChange&) const = default;
  };
  void schedule(std::vector<ScheduledChange> changes);
  const std::vector<ScheduledChange>& scheduled() const { return scheduled_; }
  // Applies every scheduled change due by `now_ms`, each at its own time.
  void apply_due(int64_t now_ms);

  // A byte transfer at register byte 0 to 127. Undefined registers read 0;
  // writes to read-only or undefined registers change nothing.
  uint8_t read(int register_byte, int64_t now_ms);
  void write(int register_byte, uint8_t value, int64_t now_ms);

  // Back to the power-on state: registers at their reset values, every port
  // starting the discovery sequence at `now_ms`.
  void reset(int64_t now_ms);

  // The chip's state as text, for a module that several programs share
  // (simulated_chip_state.cpp): its control registers and what each port
  // runs since when. Loading takes only text that save_state wrote, whole;
  // on anything else it returns false and leaves the chip as it was.
  std::string save_state() const;
  bool load_state(std::string_view text);
  // Whether `other` holds the same state as save_state would write: cheaper
  // than comparing the texts, for a transfer that changed nothing.
  bool same_state(const SimulatedChip& other) const;

 private:
  // What a port does, started at `start_ms` by a function code, a reset or
  // a re-enable.
  enum class Program : uint8_t {
    kDiscoverySequence,  // discovery, classification, ramp up, power on
    kDisable,
    kLegacyDetect,
    kClassify,
    kRampUp,
    kRampDown,
    kPowered,  // powered already when the device or the supply changed
    kFaulted,  // shut off by a fault at start_ms, before the bench changed
  };
  enum class Phase : uint8_t {
    kOff,
    kDetecting,
    kBackOff,
    kLegacyDetecting,
    kClassifying,
    kHeld,  // a host-driven step is done, the port waits unpowered
    kRampingUp,
    kPowered,
    kRampingDown,
    kFaulted,
  };
  struct PortProgram {
    Program program = Program::kDiscoverySequence;
    int64_t start_ms = 0;
    // Carried over from what ran before.
    uint8_t class_code = 0;
    bool discovery_fail = false;
    double start_volts = 0;          // ramp down starts here
    bool disconnect_disable = false;  // taken when the program starts
    // A measurement function (Voltage, Current, ...) runs from here.
    int64_t measure_start_ms = -1;
    uint8_t measure_channel = 0;
    int64_t function_done_ms = 0;  // INT64_MAX: never
    // kPowered, kFaulted: started by the discovery sequence, which retries after a fault.
    bool retries = false;
    FaultCode fault = FaultCode::kNone;  // kFaulted
    bool operator==(const PortProgram&) const = default;
  };
  // A port as a read sees it at one moment.
  struct PortView {
    Phase phase = Phase::kOff;
    DetectStatusCode status = DetectStatusCode::kDisable;
    FaultCode fault = FaultCode::kNone;
    uint8_t class_code = 0;
    bool discovery_fail = false;
    bool function_done = false;
    bool a_to_d_active = false;
    std::array<bool, 4> active{};      // resistance, voltage, current, temperature
    std::array<uint16_t, 4> raw{};     // the same order
    double volts = 0;                  // port voltage, V
  };

  bool port_disabled(int port) const;
  void start_program(int port, Program program, int64_t now_ms);
  // The same, carrying over from `before` (the port as it was at `now_ms`).
  void start_program(int port, Program program, int64_t now_ms, const PortView& before);
  void start_function(int port, int function_code, int64_t now_ms);
  void restart_enabled_port(int port, int64_t now_ms);
  const PortView& view(int port, int64_t now_ms);
  PortView evaluate(int port, int64_t now_ms) const;
  // value +- noise (engineering units) in counts; the noise changes every sample slot.
  uint16_t noisy_raw(int port, int channel, int64_t slot, double value, double scale,
                     double noise) const;
  // From the start of the discovery sequence to power on.
  static int64_t sequence_power_ms(const AttachedDevice& device);
  // Whether the chip finds a valid signature (or a legacy device) on the port.
  static bool detects(const AttachedDevice& device);
  // The fault the module as a whole forces on a powered port now (UV/OV,
  // thermal), or kNone.
  FaultCode module_fault() const;
  // The running current of the device on `port` at `now_ms`, mA.
  double load_milliamps(int port, int64_t now_ms) const;
  // When and how a port powered at `powered_ms` faults: the module's fault at
  // once, else the overload or the DC disconnect, whichever comes first.
  struct PoweredFault {
    int64_t at_ms = std::numeric_limits<int64_t>::max();
    FaultCode code = FaultCode::kNone;
  };
  PoweredFault powered_fault(int port, int64_t powered_ms, bool disconnect_disable) const;
  int64_t retried_fault_ms(int port) const;
  // When the discovery sequence of `port` started at `start_ms` ends in a
  // fault (INT64_MAX: never).
  int64_t sequence_fault_ms(int port, int64_t start_ms) const;
  // Starts the discovery sequence again after each fault that is older than
  // the retry time at `now_ms`; a port long behind (a clock that jumped)
  // skips to a recent retry rather than living every one in between.
  void retry_faulted_sequence(int port, int64_t now_ms);

  uint64_t seed_;
  // Shared between copies: a copy of the chip (one per transfer, to see what
  // it changed) copies no bench, and a bench is never changed in place.
  std::shared_ptr<const ModuleBench> bench_;
  std::vector<ScheduledChange> scheduled_;
  uint8_t global_control_ = 0;
  uint8_t test_ = 0;
  std::array<uint8_t, 4> function_{};
  std::array<uint8_t, 4> port_control_{};
  std::array<PortProgram, 4> programs_{};
  // One view per port and millisecond: the 51 reads of a cycle mostly fall in one.
  std::array<PortView, 4> cached_{};
  std::array<int64_t, 4> cached_ms_{};
};

}  // namespace qlm
