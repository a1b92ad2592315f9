/*
 * Wraps an adapter in an observer that stretches bus transfers to a minimum duration: one callback
 * notes when a call starts, the other waits after it until that start plus the given time.
 */
#include "bridge_timing.h"

#include <thread>

#include "observing_adapter.h"

namespace qlm {

namespace {

// MiscCommand counts only with the byte read and byte write codes.
bool is_bus_transfer(const AdapterCall& call) {
  switch (call.operation) {
    case AdapterOperation::kSMBusWriteWord:
    case AdapterOperation::kSMBusReadWord:
    case AdapterOperation::kSMBusWriteBlock:
    case AdapterOperation::kSMBusReadBlock:
      return true;
    case AdapterOperation::kMiscCommand:
      return call.code == kMiscByteRead || call.code == kMiscByteWrite;
    default:
      return false;
  }
}

}  // namespace

std::unique_ptr<AdapterControl> with_bridge_timing(std::unique_ptr<AdapterControl> control,
                                                   std::chrono::microseconds per_transfer,
                                                   WaitUntil wait_until) {
  if (per_transfer <= std::chrono::microseconds::zero()) return control;
  if (!wait_until)
    wait_until = [](std::chrono::steady_clock::time_point t) { std::this_thread::sleep_until(t); };
  // One call at a time passes through a control, so one start time will do;
  // shared by the two observers, which the decorator owns together.
  auto started = std::make_shared<std::chrono::steady_clock::time_point>();
  auto before = [started](const AdapterCall&) { *started = std::chrono::steady_clock::now(); };
  // Holds copies, since it outlives this function. With 5 ms per transfer, a call that took 2 ms
  // waits 3 more; one that took 7 ms has passed its deadline and gains no sleep.
  auto after = [started, per_transfer, wait_until](const AdapterCall& call) {
    if (call.raised() || !is_bus_transfer(call)) return;
    wait_until(*started + per_transfer);
  };
  return std::make_unique<ObservingAdapter>(std::move(control), after, before);
}

}  // namespace qlm
