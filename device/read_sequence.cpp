/*
 * Builds the read order once, at compile time, for read_chip to walk: 3 global reads, 16 per-port
 * reads and 32 measurement reads make the 51 steps.
 */
#include "read_sequence.h"

namespace qlm {

namespace {

constexpr std::array<ReadStep, kReadsPerCycle> make_steps() {
  std::array<ReadStep, kReadsPerCycle> s{};
  int i = 0;
  s[i++] = {register_byte(kRegFaults), false};
  s[i++] = {register_byte(kRegGlobalControl), false};
  for (int reg : {kRegFunction, kRegPortControl, kRegPortStatus, kRegDetectStatus})
    for (int p = 0; p < kPortCount; ++p) s[i++] = {register_byte(reg, p), false};
  for (Measurement m : kMeasurements)
    for (int p = 0; p < kPortCount; ++p) {
      // Low comes directly before high, so after the second step both transfer values belong to
      // the same pair.
      s[i++] = {register_byte(low_register(m), p), false};
      s[i++] = {register_byte(low_register(m) + 1, p), true};
    }
  s[i++] = {register_byte(kRegTest), false};
  return s;
}

constexpr std::array<ReadStep, kReadsPerCycle> kSteps = make_steps();

}  // namespace

std::span<const ReadStep, kReadsPerCycle> read_steps() { return kSteps; }

}  // namespace qlm
