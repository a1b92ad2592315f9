#pragma once
// Keeps a bus that stopped answering from costing one kernel timeout per
// transfer: after a transfer times out, the transfers that follow fail at
// once, and one probe transfer per interval goes out to see whether the bus
// is back. The first probe that succeeds ends it.
#include <cstdint>

namespace qlm {

class StuckBusGuard {
 public:
  enum class Change { kNone, kStuck, kResponding };

  static constexpr uint64_t kProbeIntervalMs = 1000;

  // True when the next transfer goes out: the bus is not known to be stuck,
  // or a probe is due at `now_ms`.
  bool may_transfer(uint64_t now_ms) const { return !stuck_ || now_ms >= next_probe_ms_; }

  // A transfer that went out ended with `err` (0: success) at `now_ms`.
  Change transfer_done(int err, uint64_t now_ms);

  bool stuck() const { return stuck_; }
  void reset() { stuck_ = false; }

 private:
  bool stuck_ = false;
  uint64_t next_probe_ms_ = 0;
};

}  // namespace qlm
