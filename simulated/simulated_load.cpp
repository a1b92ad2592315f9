#include "simulated_load.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace qlm::simulated {

namespace {

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

// A sine of `period_ms` that is 0 at the start.
double wave(int64_t now_ms, double period_ms) {
  return std::sin(2.0 * std::numbers::pi * static_cast<double>(now_ms) / period_ms);
}

bool surging(const AttachedDevice& d, int64_t now_ms) {
  if (d.surge_period_ms <= 0) return true;
  const int64_t phase = ((now_ms % d.surge_period_ms) + d.surge_period_ms) % d.surge_period_ms;
  return phase < d.surge_ms;
}

// Wander periods by port, ms: no two alike, so the ports drift apart.
constexpr double kWanderPeriodMs[4] = {170'000, 230'000, 290'000, 130'000};

// A load in watts as the current it draws from `volts`, mA.
double milliamps(double given_milliamps, double watts, double volts) {
  return watts > 0 ? watts * 1000.0 / std::max(volts, 1.0) : given_milliamps;
}

}  // namespace

double load_milliamps(const AttachedDevice& d, int port, int64_t now_ms, double supply_volts) {
  const double base = surging(d, now_ms) ? milliamps(d.load_milliamps, d.load_watts, supply_volts)
                                         : milliamps(d.rest_milliamps, d.rest_watts, supply_volts);
  return base + d.wander_milliamps * wave(now_ms, kWanderPeriodMs[port & 3]);
}

int64_t first_overload_ms(const AttachedDevice& d, int64_t from_ms, double limit, double supply_volts) {
  // The wander is small beside the limit's margin: the surge decides.
  const bool surge_over = milliamps(d.load_milliamps, d.load_watts, supply_volts) > limit;
  const bool rest_over =
      d.surge_period_ms > 0 && milliamps(d.rest_milliamps, d.rest_watts, supply_volts) > limit;
  if (rest_over || (surge_over && surging(d, from_ms))) return from_ms;
  if (!surge_over || d.surge_period_ms <= 0) return kNever;
  const int64_t phase = ((from_ms % d.surge_period_ms) + d.surge_period_ms) % d.surge_period_ms;
  return from_ms - phase + d.surge_period_ms;  // the next surge starts
}

double supply_volts_offset(int64_t now_ms) { return -0.3 * wave(now_ms, 410'000); }

double ambient_degrees_offset(int64_t now_ms) {
  return 2.5 * wave(now_ms, 1'380'000) + 0.4 * wave(now_ms, 97'000);
}

}  // namespace qlm::simulated
