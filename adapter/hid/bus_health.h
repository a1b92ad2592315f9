#pragma once
// Keeps a stuck bus from costing a timeout per transfer. After a transfer
// that timed out (bus held, transfer never completed, bridge silent), the
// following ones fail at once with the same status, without touching the
// bridge, until a probe succeeds; at most one transfer a second goes out as
// the probe.
#include <chrono>
#include <cstdint>

#include "bridge_protocol.h"
#include "hid_status.h"

namespace qlm::hid {

class BusHealth {
 public:
  static constexpr std::chrono::seconds kProbeInterval{1};

  explicit BusHealth(Clock clock);

  // True when a transfer may go out now; otherwise `status` is what it
  // fails with. A healthy bus answers without a clock reading or a call.
  bool may_transfer(int16_t& status) const { return !stuck_ || may_probe(status); }

  enum class Change { kNone, kStuck, kRecovered };
  // The status of a transfer that went out.
  Change record(int16_t status) {
    return stuck_ || costs_a_timeout(status) ? record_change(status) : Change::kNone;
  }
  void reset();
  bool stuck() const { return stuck_; }

 private:
  bool may_probe(int16_t& status) const;
  Change record_change(int16_t status);

  Clock clock_;
  bool stuck_ = false;
  int16_t status_ = 0;
  std::chrono::steady_clock::time_point last_try_{};
};

}  // namespace qlm::hid
