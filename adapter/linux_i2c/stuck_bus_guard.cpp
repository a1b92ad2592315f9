#include "stuck_bus_guard.h"

#include <cerrno>

namespace qlm {

StuckBusGuard::Change StuckBusGuard::transfer_done(int err, uint64_t now_ms) {
  if (err == 0) {
    if (!stuck_) return Change::kNone;
    stuck_ = false;
    return Change::kResponding;
  }
  if (stuck_) {
    // A probe that did not succeed: the next one waits a whole interval.
    next_probe_ms_ = now_ms + kProbeIntervalMs;
    return Change::kNone;
  }
  if (err != ETIMEDOUT) return Change::kNone;  // the bus answered; the chip did not
  stuck_ = true;
  next_probe_ms_ = now_ms + kProbeIntervalMs;
  return Change::kStuck;
}

}  // namespace qlm
