#pragma once
// The simulated module's time, ms since it was powered, as a function of the
// wall clock: it runs with it, stands still, steps at each read cycle or runs
// faster or slower (bench.h, ClockSetting). Never backwards: a wall clock set
// back by hand, or a change of setting, carries on from where the time was.
#include <cstdint>
#include <string>
#include <string_view>

#include "bench.h"

namespace qlm {

class ModuleClock {
 public:
  // Module time 0 at wall time `wall_ms`, running with the wall clock.
  explicit ModuleClock(int64_t wall_ms = 0);

  int64_t now(int64_t wall_ms) const;
  const ClockSetting& setting() const { return setting_; }
  // From `wall_ms` on the time runs as `setting` says, from where it is.
  void set(const ClockSetting& setting, int64_t wall_ms);
  // Moves the time on by `ms` (0 or more).
  void advance(int64_t ms, int64_t wall_ms);
  // A read cycle has ended: a stepped clock takes its step.
  void cycle_ended(int64_t wall_ms);
  // Module time 0 again, now, with `setting`.
  void restart(const ClockSetting& setting, int64_t wall_ms);

  // One line of words; load takes only what save wrote, else false and no change.
  std::string save() const;
  bool load(std::string_view text);
  bool operator==(const ModuleClock&) const = default;

 private:
  // Re-anchors at `wall_ms`, keeping the time.
  void anchor(int64_t wall_ms);
  ClockSetting setting_;
  int64_t anchor_wall_ms_ = 0;
  int64_t anchor_module_ms_ = 0;
  int64_t latest_ms_ = 0;  // the latest time handed out: the time never goes back
};

}  // namespace qlm
