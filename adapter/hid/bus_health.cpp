/*
 * Holds the slow path behind the header's inline checks: a timeout marks the bus stuck and stamps
 * the time, and the first other status clears it.
 */
#include "bus_health.h"

#include "hid_status.h"

namespace qlm::hid {

BusHealth::BusHealth(Clock clock) : clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

bool BusHealth::may_probe(int16_t& status) const {
  if (clock_() - last_try_ >= kProbeInterval) return true;
  status = status_;
  return false;
}

BusHealth::Change BusHealth::record_change(int16_t status) {
  if (costs_a_timeout(status)) {
    const bool was_stuck = stuck_;
    stuck_ = true;
    status_ = status;
    // Stamped on failed probes too, so each one restarts the one-second wait.
    last_try_ = clock_();
    return was_stuck ? Change::kNone : Change::kStuck;
  }
  if (!stuck_) return Change::kNone;
  stuck_ = false;
  return Change::kRecovered;
}

void BusHealth::reset() { stuck_ = false; }

}  // namespace qlm::hid
