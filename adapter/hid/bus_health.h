#pragma once
// Keeps a stuck bus from costing a timeout per transfer. After a transfer
// that timed out (bus held, transfer never completed, bridge silent), the
// following ones fail at once with the same status, without touching the
// bridge, until a probe succeeds; at most one transfer a second goes out as
// the probe.
#include <chrono>
#include <cstdint>

#include "bridge_protocol.h"

namespace qlm::hid {

class BusHealth {
 public:
  static constexpr std::chrono::seconds kProbeInterval{1};

  explicit BusHealth(Clock clock);

  // True when a transfer may go out now; otherwise `status` is what it
  // fails with.
  bool may_transfer(int16_t& status) const;

  enum class Change { kNone, kStuck, kRecovered };
  // The status of a transfer that went out.
  Change record(int16_t status);
  void reset();
  bool stuck() const { return stuck_; }

 private:
  Clock clock_;
  bool stuck_ = false;
  int16_t status_ = 0;
  std::chrono::steady_clock::time_point last_try_{};
};

}  // namespace qlm::hid
