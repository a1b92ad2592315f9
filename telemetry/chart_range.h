#pragma once
// The y range of a time chart: the smallest and largest value of the points
// on show, kept as points arrive at the right and leave at the left (each
// point goes in and out once: the cost per cycle does not grow with the
// points on show), and a range with round limits around them.
#include <cstdint>
#include <deque>
#include <optional>

namespace qlm {

class SlidingExtremes {
 public:
  // Points come in time order.
  void add(int64_t time, double value);
  // Forgets every point older than `start`.
  void expire_before(int64_t start);
  void clear();
  bool empty() const { return low_.empty(); }
  double min() const { return low_.front().value; }
  double max() const { return high_.front().value; }

 private:
  struct Point {
    int64_t time;
    double value;
  };
  std::deque<Point> low_;   // increasing values: the front is the minimum
  std::deque<Point> high_;  // decreasing values: the front is the maximum
};

// A value axis: its limits are whole multiples of its step, which is 1, 2 or
// 5 times a power of ten, and a tick (and label) stands at every step.
struct AxisRange {
  double low = 0;
  double high = 1;
  double step = 0.2;
  bool operator==(const AxisRange&) const = default;
};

// Round limits, some five steps in all, that hold [min, max]; a flat line
// gets a step of room on each side.
AxisRange nice_range(double min, double max);
// Decimals that show every tick of `step` exactly: 0 for 10, 1 for 0.5.
int step_decimals(double step);

// The range to show next: `shown` while it still holds [min, max] and the
// data fill at least a quarter of it (so noise does not make the axis
// flicker), else a new nice_range.
AxisRange settle_range(const std::optional<AxisRange>& shown, double min, double max);

}  // namespace qlm
