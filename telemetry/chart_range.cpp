#include "chart_range.h"

#include <algorithm>
#include <cmath>

namespace qlm {

void SlidingExtremes::add(int64_t time, double value) {
  while (!low_.empty() && low_.back().value >= value) low_.pop_back();
  low_.push_back({time, value});
  while (!high_.empty() && high_.back().value <= value) high_.pop_back();
  high_.push_back({time, value});
}

void SlidingExtremes::expire_before(int64_t start) {
  while (!low_.empty() && low_.front().time < start) low_.pop_front();
  while (!high_.empty() && high_.front().time < start) high_.pop_front();
}

void SlidingExtremes::clear() {
  low_.clear();
  high_.clear();
}

namespace {

// The smallest of 1, 2, 5 times a power of ten that is at least `rough`.
double nice_step(double rough) {
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= rough * (1 - 1e-9)) return m * power;
  return 10 * power;
}

}  // namespace

AxisRange nice_range(double min, double max) {
  if (!std::isfinite(min) || !std::isfinite(max) || min > max) return {};
  double span = max - min;
  // A flat line: room of about a tenth of its value, at least 0.1.
  if (span < 1e-9) span = std::max(std::fabs(max) * 0.2, 0.2);
  const double step = nice_step(span / 5);
  // Limits in whole steps; the tolerance keeps 47.8 / 0.1 = 477.99999... on
  // its step, and the checks after it the data inside.
  double low_steps = std::floor(min / step + 1e-9);
  double high_steps = std::ceil(max / step - 1e-9);
  const double hair = step * 1e-6;
  if (low_steps * step > min + hair) low_steps -= 1;
  if (high_steps * step < max - hair) high_steps += 1;
  if (high_steps - low_steps < 2) {
    low_steps -= 1;
    high_steps += 1;
  }
  // Whole steps times the step: 478 * 0.1 may be a hair off 47.8, never a step.
  return AxisRange{low_steps * step, high_steps * step, step};
}

int step_decimals(double step) {
  if (!(step > 0) || step >= 1) return 0;
  return static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
}

AxisRange settle_range(const std::optional<AxisRange>& shown, double min, double max) {
  if (shown && shown->low <= min && max <= shown->high &&
      (max - min) * 4 >= shown->high - shown->low)
    return *shown;
  return nice_range(min, max);
}

}  // namespace qlm
