#pragma once
// What the panel did, for whoever records or plots it (the measurement log,
// the telemetry window). Called on the panel's thread, after the fact; a
// listener must not call back into the panel's handlers.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "control_model.h"
#include "reading.h"

namespace qlm {

class PanelListener {
 public:
  virtual ~PanelListener() = default;
  // A read cycle ran to its end; the controls show it.
  virtual void read_cycle_completed(const Reading&) {}
  // A control register was written: its register byte, the value sent and
  // the adapter's status.
  virtual void register_written(int16_t /*register_byte*/, int16_t /*value*/, int16_t /*status*/) {}
  // The user picked an operating mode (0 to 2), before its read cycle.
  virtual void mode_picked(int /*mode*/) {}
  // A handler ended with an adapter error; `message` as the status line shows it.
  virtual void adapter_error(const std::string& /*message*/) {}
};

// What observers of a panel reach: its controls as they stand after the
// latest handler, and its listeners.
class PanelObservable {
 public:
  virtual ~PanelObservable() = default;
  virtual const ControlModel& controls() const = 0;
  // Each listener must outlive the panel or be removed.
  virtual void add_listener(PanelListener& listener) = 0;
  virtual void remove_listener(PanelListener& listener) = 0;
};

// Calls `call` on each listener of `listeners` that is still among them when its
// turn comes: a listener may remove itself, or another one, from inside its
// call, and one removed before its turn is not called.
template <typename Call>
void call_listeners(const std::vector<PanelListener*>& listeners, Call&& call) {
  const std::vector<PanelListener*> now = listeners;
  for (PanelListener* l : now)
    if (std::find(listeners.begin(), listeners.end(), l) != listeners.end()) call(*l);
}

}  // namespace qlm
