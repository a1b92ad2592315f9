/*
 * Works out what a simulated four-port power chip shows in its registers, from the bench and the
 * time the caller passes in. Writes change the control bits and record which program a port runs
 * and since when; reads derive phase, fault and measurements from that record through view and
 * evaluate. Transfers first apply the bench changes that are due, and view moves a faulted
 * sequence on to its retry before it evaluates. Views are cached per port and millisecond, so code
 * that changes a program or a control bit has to drop the cache too. The phase durations appear
 * both in evaluate and in the functions that predict done and fault times, and the two must agree.
 */
#include "simulated_chip.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "simulated_load.h"

namespace qlm {

namespace {

// Compares later than any real time, so a done or fault time of kNever is not reached. Test for it
// before adding a delay, because the sum would overflow.
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
// The module's time starts at 0, so this value matches no read and forces a new evaluation.
constexpr int64_t kNoCache = std::numeric_limits<int64_t>::min();
constexpr uint8_t kPowerOnFunction = static_cast<uint8_t>(FunctionCode::kDiscovery1);

// The order is that of the raw and active arrays and of the register pairs from kRegResistanceLow
// on; read() computes the channel from the register number.
enum Channel : int { kResistance = 0, kVoltage = 1, kCurrent = 2, kTemperature = 3 };

// A 64-bit mix (splitmix64 finaliser): cheap, and the same input gives the same noise.
uint64_t mix(uint64_t x) {
  // Without this addition the input 0 (slot 0, port 0, channel 0) would mix to 0.
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Engineering values of the analogue side, volts.
constexpr double kDetectVolts = 8.0;
constexpr double kLegacyDetectVolts = 3.0;
constexpr double kClassVolts = 18.0;
constexpr double kOffVolts = 0.05;
constexpr double kCableOhms = 2.0;  // port voltage drops by load x this

}  // namespace

// Upper bounds are exclusive: 12.9 mA gives class 1 and 13.0 mA gives class 2. Code 0 stands for
// both ends, below 5 mA and from 45 mA up.
int class_code_of(double class_milliamps) {
  if (class_milliamps < 5.0) return 0;
  if (class_milliamps < 13.0) return 1;
  if (class_milliamps < 21.0) return 2;
  if (class_milliamps < 31.0) return 3;
  if (class_milliamps < 45.0) return 4;
  return 0;  // above every class: treated as class 0
}

SimulatedChip::SimulatedChip(uint64_t seed, int64_t now_ms, ModuleBench bench)
    : seed_(seed), bench_(std::make_shared<const ModuleBench>(std::move(bench))) {
  // Needs bench_ in place already, since starting the port programs evaluates the ports against
  // it.
  reset(now_ms);
}

// Clears the registers before it starts the programs, because start_program reads them for the
// disable bits and the disconnect flag. The bench, the seed and the scheduled changes stay as they
// are.
void SimulatedChip::reset(int64_t now_ms) {
  global_control_ = 0;
  test_ = 0;
  function_.fill(kPowerOnFunction);
  port_control_.fill(0);
  for (int port = 0; port < 4; ++port) start_program(port, Program::kDiscoverySequence, now_ms);
}

bool SimulatedChip::port_disabled(int port) const {
  return (global_control_ & field_mask(FieldId::all_ports_disable)) ||
         (port_control_[port] & field_mask(FieldId::port_disable));
}

void SimulatedChip::start_program(int port, Program program, int64_t now_ms) {
  // Evaluates the port while the outgoing program is still in programs_, so its class, discovery
  // result and voltage can be carried over.
  start_program(port, program, now_ms, evaluate(port, now_ms));
}

void SimulatedChip::start_program(int port, Program program, int64_t now_ms, const PortView& before) {
  // A fresh record also ends a running measurement and clears the retry flag and the stored fault.
  PortProgram p;
  p.program = program;
  p.start_ms = now_ms;
  p.class_code = before.class_code;
  p.discovery_fail = before.discovery_fail;
  p.start_volts = before.volts;
  // Latched at the start: a later write that changes this flag but keeps the function code does
  // not affect the running program.
  p.disconnect_disable = function_[port] & field_mask(FieldId::disconnect_disable);
  const AttachedDevice& device = bench_->ports[port];
  switch (program) {
    case Program::kDiscoverySequence:
      p.class_code = 0;
      p.discovery_fail = false;
      // The function is done at power on: 1000 ms after the start for a normal powered device,
      // 1600 ms for a legacy one. With nothing detectable on the port it never gets done.
      p.function_done_ms = detects(device) ? now_ms + sequence_power_ms(device) : kNever;
      break;
    case Program::kDisable:
      p.function_done_ms = now_ms;
      break;
    case Program::kLegacyDetect:
      p.function_done_ms = now_ms + kLegacyDetectMs;
      break;
    case Program::kClassify:
      p.function_done_ms = now_ms + kClassificationMs;
      break;
    case Program::kRampUp:
      p.function_done_ms = now_ms + kRampMs;
      break;
    case Program::kRampDown:
      p.function_done_ms = now_ms + (p.start_volts > 1.0 ? kRampMs : 0);
      // A port at 1 V or less has nothing to ramp down and is done at once. evaluate tests the
      // same threshold, so change both together.
      break;
    case Program::kPowered:
    case Program::kFaulted:
      p.function_done_ms = now_ms;
      break;
  }
  programs_[port] = p;
  // The port may have been viewed in this same millisecond under the old program.
  cached_ms_[port] = kNoCache;
}

bool SimulatedChip::detects(const AttachedDevice& device) {
  return device.kind == AttachedDevice::Kind::kPoweredDevice ||
         device.kind == AttachedDevice::Kind::kLegacy;
}

// Thermal shutdown goes first and cannot be masked; the supply fault can. Both use the plain bench
// values, without the small offsets that evaluate adds to the readings, so drift in a reading
// causes no fault here.
FaultCode SimulatedChip::module_fault() const {
  if (bench_->ambient_degrees >= kShutdownDegrees) return FaultCode::kThermal;
  const bool supply_out = bench_->supply_volts < kUnderVoltageVolts || bench_->supply_volts > kOverVoltageVolts;
  if (supply_out && !(global_control_ & field_mask(FieldId::uv_ov_faults_disable))) return FaultCode::kUvOv;
  return FaultCode::kNone;
}

double SimulatedChip::load_milliamps(int port, int64_t now_ms) const {
  // The qualification is needed: the member of the same name hides the free function.
  return simulated::load_milliamps(bench_->ports[port], port, now_ms, bench_->supply_volts);
}

// Predicts the fault from the bench instead of waiting for it, so the answer does not depend on
// how often the chip is read. A module fault present at the call is dated to powered_ms; with no
// fault ahead the result is kNever and kNone.
SimulatedChip::PoweredFault SimulatedChip::powered_fault(int port, int64_t powered_ms,
                                                         bool disconnect_disable) const {
  if (const FaultCode forced = module_fault(); forced != FaultCode::kNone) return {powered_ms, forced};
  const AttachedDevice& device = bench_->ports[port];
  PoweredFault fault;
  // A class-4 device may draw the more current its class allows.
  const bool class_four = device.kind == AttachedDevice::Kind::kPoweredDevice &&
                          class_code_of(device.class_milliamps) == 4;
  const int64_t overload = simulated::first_overload_ms(
      device, powered_ms, class_four ? kClassFourOverloadMilliamps : kOverloadMilliamps, bench_->supply_volts);
  // The test keeps kOverloadMs from being added to kNever. An overload that begins at 5000 ms
  // faults at 5060 ms.
  if (overload != kNever) fault = {overload + kOverloadMs, FaultCode::kOverload};
  const bool no_load = device.kind == AttachedDevice::Kind::kNothing ||
                       device.kind == AttachedDevice::Kind::kSignatureLow ||
                       device.kind == AttachedDevice::Kind::kSignatureHigh;
  // With no overload at_ms is still kNever, so the disconnect wins; on a tie the overload stays.
  // An empty port under kRampUp is powered after 200 ms and disconnects at 600 ms.
  if (no_load && !disconnect_disable && powered_ms + kDcDisconnectMs < fault.at_ms)
    fault = {powered_ms + kDcDisconnectMs, FaultCode::kDcDisconnect};
  return fault;
}

// Sums the phases before power on: 400 + 400 + 200 = 1000 ms, or 1600 ms with the legacy
// detection. evaluate walks through the same phases, so a new or longer phase has to go into both.
int64_t SimulatedChip::sequence_power_ms(const AttachedDevice& device) {
  const int64_t detect_end =
      kDetectMeasureMs + (device.kind == AttachedDevice::Kind::kLegacy ? kLegacyDetectMs : 0);
  return detect_end + kClassificationMs + kRampMs;
}

// Expects function_[port] to hold the new register value already. State functions replace the
// port's program; conversions only add a measurement to the one that is running.
void SimulatedChip::start_function(int port, int function_code, int64_t now_ms) {
  PortProgram& p = programs_[port];
  cached_ms_[port] = kNoCache;
  switch (static_cast<FunctionCode>(function_code)) {
    case FunctionCode::kDisable:
      return start_program(port, Program::kDisable, now_ms);
    case FunctionCode::kDiscovery1:
    case FunctionCode::kDiscovery2:
      return start_program(port, Program::kDiscoverySequence, now_ms);
    case FunctionCode::kLegacy:
      return start_program(port, Program::kLegacyDetect, now_ms);
    case FunctionCode::kClassification:
      return start_program(port, Program::kClassify, now_ms);
    case FunctionCode::kRampUp:
      return start_program(port, Program::kRampUp, now_ms);
    case FunctionCode::kRampDown:
      return start_program(port, Program::kRampDown, now_ms);
    // Single conversions: the port keeps its state, one channel converts briefly.
    case FunctionCode::kVoltage:
    case FunctionCode::kSample:
    case FunctionCode::kAcLow:
    case FunctionCode::kAcHigh:
      p.measure_channel = kVoltage;
      break;
    case FunctionCode::kCurrent:
      p.measure_channel = kCurrent;
      break;
    case FunctionCode::kTemperature:
      p.measure_channel = kTemperature;
      break;
    default:  // spare codes 13 to 15: nothing runs, nothing gets done
      // A negative start tells evaluate that no measurement runs, which also cancels one in
      // progress.
      p.measure_start_ms = -1;
      p.function_done_ms = kNever;
      return;
  }
  p.measure_start_ms = now_ms;
  // Function done now follows the measurement: it reads 0 for 50 ms and then 1, even if the
  // discovery sequence underneath has not reached power on.
  p.function_done_ms = now_ms + kMeasureFunctionMs;
}

// A port that comes out of a disable starts from off: the function of its
// register 2 when that sets a state of its own, else the discovery sequence.
void SimulatedChip::restart_enabled_port(int port, int64_t now_ms) {
  programs_[port] = PortProgram{};
  programs_[port].program = Program::kDisable;
  programs_[port].start_ms = now_ms;
  cached_ms_[port] = kNoCache;
  Program program = Program::kDiscoverySequence;
  switch (static_cast<FunctionCode>(function_[port] & field_mask(FieldId::function))) {
    case FunctionCode::kDisable: program = Program::kDisable; break;
    case FunctionCode::kLegacy: program = Program::kLegacyDetect; break;
    case FunctionCode::kClassification: program = Program::kClassify; break;
    case FunctionCode::kRampUp: program = Program::kRampUp; break;
    case FunctionCode::kRampDown: program = Program::kRampDown; break;
    default: break;
  }
  start_program(port, program, now_ms);
}

void SimulatedChip::write(int register_byte, uint8_t value, int64_t now_ms) {
  // Must come first, so that the write meets the port as earlier bench changes left it.
  apply_due(now_ms);
  const int number = register_number_of(register_byte);
  const int port = port_index_of(register_byte);
  if (port >= 4) return;
  switch (number) {
    case kRegGlobalControl: {
      if (port != 0) return;
      // The reset bit clears itself: the reset brings register 1 back to 0 too,
      // and the other bits of the same write are lost with it.
      if (value & field_mask(FieldId::software_reset)) return reset(now_ms);
      const bool was_disabled = global_control_ & field_mask(FieldId::all_ports_disable);
      global_control_ = value & writable_mask(kRegGlobalControl);
      // The global bits act on all four ports, through the common disable and the supply fault
      // mask.
      for (int p = 0; p < 4; ++p) cached_ms_[p] = kNoCache;
      if (was_disabled && !(global_control_ & field_mask(FieldId::all_ports_disable))) {
        // A port whose own disable bit is still set stays off and restarts when that bit is
        // cleared.
        for (int p = 0; p < 4; ++p)
          if (!port_disabled(p)) restart_enabled_port(p, now_ms);
      }
      return;
    }
    case kRegFunction: {
      const int old_code = function_[port] & field_mask(FieldId::function);
      // Stored before start_function, which latches the disconnect flag from it.
      function_[port] = value & writable_mask(kRegFunction);
      cached_ms_[port] = kNoCache;
      // Only a new function code starts a function: rewriting the same code
      // with other flag bits (as the panel's write of the whole register does)
      // leaves the port running.
      const int code = function_[port] & field_mask(FieldId::function);
      // On a disabled port the program is recorded but evaluate shows the port as off, and the
      // later enable replaces it.
      if (code != old_code) start_function(port, code, now_ms);
      return;
    }
    case kRegPortControl: {
      // Taken before the register changes; a restart needs the step from disabled to enabled.
      // While the global disable is set, clearing the port's bit starts nothing.
      const bool was_disabled = port_disabled(port);
      port_control_[port] = value & writable_mask(kRegPortControl);
      cached_ms_[port] = kNoCache;
      if (was_disabled && !port_disabled(port)) restart_enabled_port(port, now_ms);
      return;
    }
    case kRegTest:
      if (port == 0) test_ = value & writable_mask(kRegTest);
      return;
    default:  // read-only or undefined
      return;
  }
}

uint8_t SimulatedChip::read(int register_byte, int64_t now_ms) {
  apply_due(now_ms);
  const int number = register_number_of(register_byte);
  const int port = port_index_of(register_byte);
  if (port >= 4) return 0;
  switch (number) {
    case kRegFaults: {
      if (port != 0) return 0;
      uint8_t faults = 0;
      for (int p = 0; p < 4; ++p)
        if (view(p, now_ms).fault != FaultCode::kNone) faults |= field_mask(FieldId::port_fault, p);
      return static_cast<uint8_t>(faults | (kChipRevision << field_info(FieldId::chip_revision).shift) |
                                  (kChipId << field_info(FieldId::chip_id).shift));
    }
    case kRegGlobalControl: {
      if (port != 0) return 0;
      // The shutdown bit is derived at the read and not stored, so it goes away once the ambient
      // temperature falls below the limit.
      const bool shut_down = module_fault() == FaultCode::kThermal;
      return static_cast<uint8_t>(global_control_ | (shut_down ? field_mask(FieldId::tsd_fault) : 0));
    }
    case kRegTest:
      return port == 0 ? test_ : 0;
    case kRegFunction:
      return function_[port];
    case kRegPortControl:
      return port_control_[port];
    case kRegPortStatus: {
      const PortView& v = view(port, now_ms);
      return static_cast<uint8_t>((v.discovery_fail ? field_mask(FieldId::discovery_fail) : 0) |
                                  (v.function_done ? field_mask(FieldId::function_done) : 0) |
                                  (v.class_code << field_info(FieldId::power_class).shift) |
                                  (static_cast<uint8_t>(v.fault) << field_info(FieldId::fault).shift));
    }
    case kRegDetectStatus: {
      const PortView& v = view(port, now_ms);
      return static_cast<uint8_t>((v.a_to_d_active ? field_mask(FieldId::a_to_d_active) : 0) |
                                  (static_cast<uint8_t>(v.status) << field_info(FieldId::detect_status).shift));
    }
    default:
      break;
  }
  if (number < kRegResistanceLow || number > kRegTemperatureLow + 1) return 0;
  const PortView& v = view(port, now_ms);
  // Registers come in low and high pairs: offsets 0 and 1 give channel 0, offsets 6 and 7 give
  // channel 3.
  const int channel = (number - kRegResistanceLow) / 2;
  const uint16_t raw = v.raw[channel];
  if ((number & 1) == 0) return static_cast<uint8_t>(raw & 0xFF);
  // The top bit carries the busy flag, which leaves 15 bits for the value; noisy_raw clamps to
  // 32767 to fit. Both bytes read in one millisecond come from the same cached view.
  return static_cast<uint8_t>(((raw >> 8) & 0x7F) | (v.active[channel] ? kMeasurementActiveBit : 0));
}

int64_t SimulatedChip::sequence_fault_ms(int port, int64_t start_ms) const {
  const AttachedDevice& device = bench_->ports[port];
  if (!detects(device)) return kNever;  // never powered
  // Uses the disconnect flag latched in the port's current program, so this holds for a sequence
  // that program runs or retries.
  return powered_fault(port, start_ms + sequence_power_ms(device), programs_[port].disconnect_disable).at_ms;
}

// When the port's program ends in a fault that the chip retries after; INT64_MAX: never.
int64_t SimulatedChip::retried_fault_ms(int port) const {
  const PortProgram& p = programs_[port];
  switch (p.program) {
    case Program::kDiscoverySequence: return sequence_fault_ms(port, p.start_ms);
    case Program::kPowered: return p.retries ? powered_fault(port, p.start_ms, p.disconnect_disable).at_ms : kNever;
    case Program::kFaulted: return p.retries ? p.start_ms : kNever;
    // Steps the host started itself, such as kRampUp, are not retried: their fault stays until
    // something restarts the port.
    default: return kNever;
  }
}

// Edits the program in place instead of calling start_program, so the retry begins at its computed
// time and not at the time of the read, and the latched disconnect flag is kept.
void SimulatedChip::retry_faulted_sequence(int port, int64_t now_ms) {
  PortProgram& p = programs_[port];
  // Each round takes a retry time and more, so at most this many follow the skip.
  constexpr int64_t kCatchUpMs = 10 * kFaultRetryMs;
  while (!port_disabled(port)) {
    const int64_t fault = retried_fault_ms(port);
    // kNever is tested first because adding the retry time to it would overflow.
    if (fault == kNever || now_ms < fault + kFaultRetryMs) return;
    p.program = Program::kDiscoverySequence;
    p.retries = false;
    p.fault = FaultCode::kNone;
    p.start_ms = fault + kFaultRetryMs;
    // Skips whole multiples of 300,000 ms. With now at 1,000,000 and a start of 50,000, the
    // remainder of 950,000 is 50,000, so the start moves to 950,000.
    if (now_ms - p.start_ms > kCatchUpMs) p.start_ms = now_ms - (now_ms - p.start_ms) % kCatchUpMs;
    p.class_code = 0;
    p.discovery_fail = false;
    p.function_done_ms = detects(bench_->ports[port]) ? p.start_ms + sequence_power_ms(bench_->ports[port]) : kNever;
    cached_ms_[port] = kNoCache;
  }
}

const SimulatedChip::PortView& SimulatedChip::view(int port, int64_t now_ms) {
  // Has to run before the cache check, since a retry replaces the program and drops the cached
  // view.
  retry_faulted_sequence(port, now_ms);
  if (cached_ms_[port] != now_ms) {
    cached_[port] = evaluate(port, now_ms);
    cached_ms_[port] = now_ms;
  }
  return cached_[port];
}

uint16_t SimulatedChip::noisy_raw(int port, int channel, int64_t slot, double value, double scale,
                                  double noise) const {
  // Port and channel together give 0 to 15, which fits the four bits below the slot, so no two
  // inputs share a key. Slot 10, port 2, channel 1 gives 160 + 9 = 169.
  const uint64_t h = mix(seed_ ^ mix((static_cast<uint64_t>(slot) << 4) |
                                     static_cast<uint64_t>(port * 4 + channel)));
  // Uniform in [-1, 1).
  const double u = static_cast<double>(h >> 11) * (2.0 / 9007199254740992.0) - 1.0;
  const double counts = std::round((value + u * noise) * scale);
  // Values below zero, from noise or a negative temperature, read as 0.
  return static_cast<uint16_t>(std::clamp(counts, 0.0, 32767.0));
}

// Changes nothing and does no retry, so callers that need the retried state go through view. The
// order matters: the program sets the phase, the disable overrides it, and the analogue values and
// busy flags follow from the phase that is left.
SimulatedChip::PortView SimulatedChip::evaluate(int port, int64_t now_ms) const {
  PortView v;
  const AttachedDevice& device = bench_->ports[port];
  const PortProgram& p = programs_[port];
  const int64_t elapsed = std::max<int64_t>(0, now_ms - p.start_ms);
  v.class_code = p.class_code;
  v.discovery_fail = p.discovery_fail;
  v.function_done = now_ms >= p.function_done_ms;

  // Phase, status and fault of the port's program at `elapsed`.
  // A powered port that runs into its limit: overload or no load at all.
  auto powered_from = [&](int64_t powered_at, DetectStatusCode ramp_status) {
    if (elapsed < powered_at) {
      v.phase = Phase::kRampingUp;
      v.status = ramp_status;
      return;
    }
    v.phase = Phase::kPowered;
    v.status = DetectStatusCode::kPowerOn;
    const PoweredFault fault = powered_fault(port, p.start_ms + powered_at, p.disconnect_disable);
    if (now_ms >= fault.at_ms) v.fault = fault.code;
    if (v.fault != FaultCode::kNone) {
      v.phase = Phase::kFaulted;
      v.status = DetectStatusCode::kFault;
    }
  };

  // Offset within the program at which the voltage ramp begins; the analogue part needs it to find
  // how far the ramp has come.
  int64_t ramp_start = 0;
  switch (p.program) {
    case Program::kDiscoverySequence: {
      v.status = DetectStatusCode::kSearching;
      if (!detects(device)) {
        // Attempts repeat every 600 ms, 400 ms of measuring and 200 ms of back-off: at 1000 ms the
        // port backs off, at 1300 ms it measures again.
        v.phase = (elapsed % kDiscoveryMs) < kDetectMeasureMs ? Phase::kDetecting : Phase::kBackOff;
        // Set at the end of the first measurement and kept through the later attempts.
        v.discovery_fail = elapsed >= kDetectMeasureMs;
        break;
      }
      const bool legacy = device.kind == AttachedDevice::Kind::kLegacy;
      const int64_t detect_end = kDetectMeasureMs + (legacy ? kLegacyDetectMs : 0);
      const int64_t class_end = detect_end + kClassificationMs;
      ramp_start = class_end;
      if (elapsed < kDetectMeasureMs) {
        v.phase = Phase::kDetecting;
      } else if (elapsed < detect_end) {
        // The resistance is out of range; the capacitance says legacy device.
        v.phase = Phase::kLegacyDetecting;
        // Holds for this phase; from classification on the flag reads false again.
        v.discovery_fail = true;
      } else if (elapsed < class_end) {
        v.phase = Phase::kClassifying;
      } else {
        // The class appears when the ramp begins and stays visible after a fault.
        v.class_code = static_cast<uint8_t>(class_code_of(device.class_milliamps));
        powered_from(class_end + kRampMs, DetectStatusCode::kSearching);
      }
      break;
    }
    case Program::kDisable:
      v.phase = Phase::kOff;
      v.status = DetectStatusCode::kDisable;
      break;
    case Program::kLegacyDetect:
      v.status = DetectStatusCode::kTest;
      if (elapsed < kLegacyDetectMs) {
        v.phase = Phase::kLegacyDetecting;
      } else {
        v.phase = Phase::kHeld;
        // Fails for a normal powered device too, as this step accepts legacy devices alone. Until
        // it ends, the result carried over from before is shown.
        v.discovery_fail = device.kind != AttachedDevice::Kind::kLegacy;
      }
      break;
    case Program::kClassify:
      v.status = DetectStatusCode::kTest;
      if (elapsed < kClassificationMs) {
        v.phase = Phase::kClassifying;
      } else {
        v.phase = Phase::kHeld;
        v.class_code = static_cast<uint8_t>(class_code_of(device.class_milliamps));
      }
      break;
    case Program::kRampUp:
      ramp_start = 0;
      powered_from(kRampMs, DetectStatusCode::kTest);
      break;
    case Program::kPowered:
      powered_from(0, DetectStatusCode::kPowerOn);
      break;
    case Program::kFaulted:
      v.phase = Phase::kFaulted;
      v.status = DetectStatusCode::kFault;
      // Taken from the record, since the bench that caused the fault may have changed since.
      v.fault = p.fault;
      break;
    case Program::kRampDown:
      if (p.start_volts > 1.0 && elapsed < kRampMs) {
        v.phase = Phase::kRampingDown;
        v.status = DetectStatusCode::kPowerOn;
      } else {
        v.phase = Phase::kOff;
        v.status = DetectStatusCode::kDisable;
      }
      break;
  }

  if (port_disabled(port)) {
    // Clears function done as well, and the off phase then drives the readings below.
    v = PortView{};  // off, status Disable, no class, no fault
  }

  // Analogue values of the phase, engineering units.
  const double load = load_milliamps(port, now_ms);
  // The cable drop follows the load: 350 mA through 2 ohms takes 0.7 V off the supply.
  const double powered_volts =
      bench_->supply_volts + simulated::supply_volts_offset(now_ms) - kCableOhms * load / 1000.0;
  double volts = kOffVolts;
  double milliamps = 0;
  bool class_current = false;
  // Outside the off phase the resistance channel keeps showing the device's detection current,
  // even when the port is powered.
  double detect_microamps = device.detect_microamps;
  switch (v.phase) {
    case Phase::kOff:
      detect_microamps = 0;
      break;
    case Phase::kDetecting:
      volts = kDetectVolts;
      break;
    case Phase::kLegacyDetecting:
      volts = kLegacyDetectVolts;
      break;
    case Phase::kClassifying:
      volts = kClassVolts;
      milliamps = device.class_milliamps;
      class_current = true;
      break;
    case Phase::kRampingUp: {
      // A normal device in the sequence ramps from 800 to 1000 ms, so at 900 ms it is halfway from
      // the classification voltage to the powered one.
      const double f = std::clamp(static_cast<double>(elapsed - ramp_start) / kRampMs, 0.0, 1.0);
      volts = kClassVolts + (powered_volts - kClassVolts) * f;
      milliamps = load * f;
      break;
    }
    case Phase::kPowered:
      volts = powered_volts;
      milliamps = load;
      break;
    case Phase::kRampingDown: {
      const double f = std::clamp(static_cast<double>(elapsed) / kRampMs, 0.0, 1.0);
      // Falls in a line from the voltage captured at the start: from 48 V, 50 ms into the ramp, it
      // is at 36 V.
      volts = p.start_volts * (1.0 - f);
      milliamps = load * (1.0 - f);
      break;
    }
    case Phase::kBackOff:
    case Phase::kHeld:
    case Phase::kFaulted:
      break;
  }
  v.volts = volts;
  const bool powered = v.phase == Phase::kPowered || v.phase == Phase::kRampingUp ||
                       v.phase == Phase::kRampingDown;
  // Later ports run slightly warmer, and a powered port heats with its current: 350 mA adds 17.5
  // degrees.
  const double degrees = bench_->ambient_degrees + simulated::ambient_degrees_offset(now_ms) + 0.8 * port +
                         (powered ? 0.05 * milliamps : 0.0);

  const int64_t slot = now_ms / kSampleSlotMs;
  v.raw[kResistance] = noisy_raw(port, kResistance, slot, detect_microamps,
                                 conversion::kMicroamps.divisor, detect_microamps > 0 ? 3.0 : 0.0);
  v.raw[kVoltage] = noisy_raw(port, kVoltage, slot, volts, conversion::kVoltsRunning.divisor, 0.05);
  // Classification current has its own scale, so the same count means a different current
  // depending on the phase.
  v.raw[kCurrent] = class_current
                        ? noisy_raw(port, kCurrent, slot, milliamps, conversion::kMilliampsClassification.divisor, 0.1)
                        : noisy_raw(port, kCurrent, slot, milliamps, conversion::kMilliampsRunning.divisor,
                                    milliamps > 0 ? 1.0 : 0.0);
  v.raw[kTemperature] = noisy_raw(port, kTemperature, slot, degrees, conversion::kDegreesC.divisor, 0.3);

  // Which converter channel is busy right now.
  switch (v.phase) {
    case Phase::kDetecting: v.active[kResistance] = true; break;
    case Phase::kLegacyDetecting: v.active[kVoltage] = true; break;
    case Phase::kClassifying: v.active[kCurrent] = true; break;
    case Phase::kRampingUp:
    case Phase::kRampingDown: v.active[kVoltage] = true; break;
    // Cycles through voltage, current and temperature, one per sample slot; resistance is left
    // out.
    case Phase::kPowered: v.active[kVoltage + slot % 3] = true; break;  // round robin
    // One slot in four, shifted by port so that they take turns: port 1 is busy in slots 3 and 7.
    default: v.active[kTemperature] = (slot + port) % 4 == 0; break;    // now and then
  }
  // A disabled port still holds its old measurement record, hence the check. The flag adds to the
  // channel the phase keeps busy.
  if (!port_disabled(port) && p.measure_start_ms >= 0 && now_ms >= p.measure_start_ms &&
      now_ms < p.measure_start_ms + kMeasureFunctionMs) {
    v.active[p.measure_channel] = true;
  }
  // Comes after all the flags are set, so the abort wins. It clears the busy flags but not the raw
  // values, and the port's program goes on.
  if (port_control_[port] & field_mask(FieldId::a_to_d_abort)) v.active.fill(false);
  v.a_to_d_active = v.active[0] || v.active[1] || v.active[2] || v.active[3];
  return v;
}

}  // namespace qlm
