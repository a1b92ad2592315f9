#include "time_span.h"

#include <algorithm>
#include <cmath>

namespace qlm {

void TimeSpan::set_window(int64_t window_ms, int64_t step_ms) {
  window_ms_ = std::max<int64_t>(window_ms, 1);
  step_ms_ = std::max<int64_t>(step_ms, 1);
  go_live();
}

void TimeSpan::set_held(int64_t oldest, int64_t newest) {
  oldest_ = oldest;
  newest_ = std::max(oldest, newest);
}

int64_t TimeSpan::step_end(int64_t ms) const {
  const int64_t floor = ms - ((ms % step_ms_) + step_ms_) % step_ms_;
  return floor == ms ? ms : floor + step_ms_;
}

bool TimeSpan::follow() {
  if (!live_) return false;
  if (newest_ <= end_ && newest_ >= end_ - span_) return false;
  end_ = step_end(newest_);
  return true;
}

void TimeSpan::go_live() {
  live_ = true;
  span_ = window_ms_;
  end_ = step_end(newest_);
}

void TimeSpan::hold(int64_t end, int64_t span) {
  live_ = false;
  span_ = std::clamp(span, kShortestMs, kLongestMs);
  // Never wholly off the history: a tenth of the span of it stays in sight,
  // and the end goes no further than live following would put it.
  const int64_t latest = step_end(newest_);
  const int64_t earliest = std::min(oldest_ + span_ / 10, latest);
  end_ = std::clamp(end, earliest, std::max(earliest, latest));
}

void TimeSpan::zoom_about(int64_t at, double factor) {
  if (!(factor > 0)) return;
  const int64_t span = std::clamp(static_cast<int64_t>(std::llround(static_cast<double>(span_) * factor)),
                                  kShortestMs, kLongestMs);
  // `at` keeps its share of the span to its left.
  const double left = span_ > 0 ? static_cast<double>(at - start()) / static_cast<double>(span_) : 1.0;
  const int64_t new_start = at - static_cast<int64_t>(std::llround(left * static_cast<double>(span)));
  hold(new_start + span, span);
}

void TimeSpan::pan_by(int64_t ms) { hold(end_ + ms, span_); }

void TimeSpan::show(int64_t from, int64_t to) {
  if (to < from) std::swap(from, to);
  const int64_t span = std::max(to - from, kShortestMs);
  hold(from + (to - from + span) / 2, span);
}

}  // namespace qlm
