#pragma once
// The bus held for one step of several transfers (a read cycle, a command's
// read-modify-write): HoldBus when made, ReleaseBus at end() or when it goes
// out of scope, also when an adapter error ends the step early.
#include "adapter_control.h"

namespace qlm {

class BusHold {
 public:
  explicit BusHold(AdapterControl& link) : link_(&link) { link_->HoldBus(); }
  ~BusHold() { end(); }
  BusHold(const BusHold&) = delete;
  BusHold& operator=(const BusHold&) = delete;

  // The step is over: other programs may go on (before the result is printed, say).
  void end() {
    if (link_) link_->ReleaseBus();
    link_ = nullptr;
  }

 private:
  AdapterControl* link_;
};

}  // namespace qlm
