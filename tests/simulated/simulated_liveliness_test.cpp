// The simulated module over minutes: the overloaded port comes back and
// faults again, the loads, the supply and the temperatures move.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "simulated_fixture.h"

namespace qlm::test {
namespace {

constexpr int kVoltage = 8, kCurrent = 10, kTemperature = 12;
constexpr uint64_t kSecond = 1000;

// Runs of one detection status on a port, sampled once a second as the panel reads.
struct StatusRun {
  int status;
  int fault;              // the fault code when the run began
  uint64_t from_s, to_s;  // first and last second it was seen
};

class SimulatedOverMinutes : public SimulatedModuleTest {
 protected:
  std::vector<StatusRun> runs(int port, uint64_t seconds) {
    std::vector<StatusRun> out;
    for (uint64_t s = 0; s <= seconds; ++s) {
      now = s * kSecond;
      const int status = detect_status(port);
      if (out.empty() || out.back().status != status)
        out.push_back({status, fault_code(port), s, s});
      else
        out.back().to_s = s;
    }
    return out;
  }
};

TEST_F(SimulatedOverMinutes, OverloadedPortRecoversAndFaultsAgainEveryFewMinutes) {
  const std::vector<StatusRun> trail = runs(3, 11 * 60);
  // A try during a surge is powered for a moment only; a recovery for minutes.
  std::vector<StatusRun> recoveries;
  for (const StatusRun& r : trail)
    if (r.status == kPowerOn && r.to_s - r.from_s >= 60) recoveries.push_back(r);
  ASSERT_GE(recoveries.size(), 2u) << "port 4 never came back twice";
  for (const StatusRun& r : recoveries) {
    EXPECT_GE(r.to_s - r.from_s, 120u) << "the recovery at " << r.from_s << " s";
    EXPECT_LE(r.to_s - r.from_s, 300u) << "the recovery at " << r.from_s << " s";
  }
  // Each recovery ends in an overload, and the port is tried again later.
  for (std::size_t i = 0; i + 1 < trail.size(); ++i) {
    if (trail[i].status != kPowerOn) continue;
    EXPECT_EQ(trail[i + 1].status, kFault) << "after the run from " << trail[i].from_s << " s";
    EXPECT_EQ(trail[i + 1].fault, kOverload);
  }
  EXPECT_EQ(trail.front().status, kSearching);
}

TEST_F(SimulatedOverMinutes, RecoveredPortDrawsLessThanTheLimit) {
  now = 200 * kSecond;  // well inside the first recovery
  ASSERT_EQ(detect_status(3), kPowerOn);
  EXPECT_NEAR(milliamps(3), 310.0, 15.0);
  EXPECT_LT(milliamps(3), 400.0);
  EXPECT_EQ(read(0) & 0x80, 0) << "port 4's fault bit while it is powered";
}

TEST_F(SimulatedOverMinutes, MeasurementsMoveSlowlyWithinTheirRanges) {
  double volts_low = 1e9, volts_high = -1e9, degrees_low = 1e9, degrees_high = -1e9;
  double amps_low = 1e9, amps_high = -1e9;
  for (uint64_t s = 10; s <= 20 * 60; s += 5) {
    now = s * kSecond;
    const double v = raw(kVoltage, 0) / 350.637;
    const double a = raw(kCurrent, 0) / 36.4078;
    const double d = raw(kTemperature, 0) / 219.0;
    volts_low = std::min(volts_low, v), volts_high = std::max(volts_high, v);
    amps_low = std::min(amps_low, a), amps_high = std::max(amps_high, a);
    degrees_low = std::min(degrees_low, d), degrees_high = std::max(degrees_high, d);
  }
  EXPECT_GT(volts_high - volts_low, 0.3);
  EXPECT_GT(volts_low, 47.0);
  EXPECT_LT(volts_high, 49.0);
  EXPECT_GT(amps_high - amps_low, 8.0);
  EXPECT_GT(amps_low, 85.0);
  EXPECT_LT(amps_high, 115.0);
  EXPECT_GT(degrees_high - degrees_low, 3.0) << "no temperature drift";
  EXPECT_GT(degrees_low, 25.0);
  EXPECT_LT(degrees_high, 38.0);
}

TEST_F(SimulatedOverMinutes, ADisabledPortIsNotRetried) {
  now = 10 * kSecond;
  write(27, 0x10);  // port 4: Port Disable
  for (uint64_t s = 10; s < 400; s += 10) {
    now = s * kSecond;
    ASSERT_EQ(detect_status(3), kDisable) << s << " s";
  }
}

}  // namespace
}  // namespace qlm::test
