#pragma once
// The stretch of time the four charts show, one for all of them: live, its
// end following the newest cycle in steps of one label interval (so the
// labels stand on round times of the clock), or held where the user zoomed
// or panned it, within the history held. Times in ms since the epoch. No Qt.
#include <cstdint>

namespace qlm {

class TimeSpan {
 public:
  // The shortest and longest stretch a zoom reaches.
  static constexpr int64_t kShortestMs = 10'000;
  static constexpr int64_t kLongestMs = 60 * 60'000;

  // Live, `window_ms` long, moving in steps of `step_ms`.
  void set_window(int64_t window_ms, int64_t step_ms);
  // The times of the oldest and newest cycle held (equal when one or none).
  void set_held(int64_t oldest, int64_t newest);

  bool live() const { return live_; }
  int64_t start() const { return end_ - span_; }
  int64_t end() const { return end_; }
  int64_t span() const { return span_; }
  int64_t window() const { return window_ms_; }

  // Live: the end moves on to the step boundary at or after the newest cycle
  // when that is past the end (or far before the start). True when it moved.
  bool follow();
  // Back to live, the window long.
  void go_live();

  // These hold the span (live following stops). `factor` below 1 zooms in;
  // the time `at` stays where it is on the axis.
  void zoom_about(int64_t at, double factor);
  void pan_by(int64_t ms);
  void show(int64_t from, int64_t to);

 private:
  // The step boundary at or after `ms`.
  int64_t step_end(int64_t ms) const;
  void hold(int64_t end, int64_t span);

  bool live_ = true;
  int64_t window_ms_ = 10 * 60'000;
  int64_t step_ms_ = 60'000;
  int64_t span_ = window_ms_;
  int64_t end_ = 0;
  int64_t oldest_ = 0, newest_ = 0;
};

}  // namespace qlm
