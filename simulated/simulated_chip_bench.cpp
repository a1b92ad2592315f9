// The bench changing under a running chip. The chip derives a port's state
// from its program and the bench, lazily, for any moment; so before the bench
// changes, every port whose state would read differently under the new bench
// gets a program of its own that holds what it was: a powered port stays
// powered (and meets its new load), a faulted one stays faulted until its
// retry, a searching one starts its discovery again.
#include <algorithm>

#include "bench_json.h"
#include "simulated_chip.h"

namespace qlm {

namespace {

constexpr int64_t kNoCache = std::numeric_limits<int64_t>::min();

}  // namespace

void SimulatedChip::change_bench(const ModuleBench& next, int64_t at_ms) {
  for (int port = 0; port < 4; ++port) retry_faulted_sequence(port, at_ms);
  std::array<PortView, 4> before;
  std::array<int64_t, 4> fault_at{};
  for (int port = 0; port < 4; ++port) {
    before[port] = evaluate(port, at_ms);
    const PortProgram& p = programs_[port];
    switch (p.program) {
      case Program::kDiscoverySequence: fault_at[port] = sequence_fault_ms(port, p.start_ms); break;
      case Program::kPowered: fault_at[port] = powered_fault(port, p.start_ms, p.disconnect_disable).at_ms; break;
      case Program::kRampUp: fault_at[port] = powered_fault(port, p.start_ms + kRampMs, p.disconnect_disable).at_ms; break;
      default: fault_at[port] = p.start_ms; break;
    }
  }
  const std::shared_ptr<const ModuleBench> old_bench = bench_;
  const ModuleBench& old = *old_bench;
  const FaultCode old_fault = module_fault();
  bench_ = std::make_shared<const ModuleBench>(next);
  const bool module_changed = module_fault() != old_fault || old.supply_volts != next.supply_volts;
  for (int port = 0; port < 4; ++port) {
    cached_ms_[port] = kNoCache;
    const bool device_changed = !(old.ports[port] == next.ports[port]);
    if (device_changed && next.ports[port].leaves_after_ms > 0) {
      scheduled_.push_back({at_ms + next.ports[port].leaves_after_ms,
                            "{\"ports\":{\"" + std::to_string(port + 1) + "\":{\"device\":\"nothing\"}}}"});
      std::stable_sort(scheduled_.begin(), scheduled_.end(),
                       [](const ScheduledChange& a, const ScheduledChange& b) { return a.at_ms < b.at_ms; });
    }
    if ((!device_changed && !module_changed) || port_disabled(port)) continue;
    const PortView& was = before[port];
    const PortProgram old_program = programs_[port];
    const bool retries = old_program.program == Program::kDiscoverySequence || old_program.retries;
    if (was.phase == Phase::kPowered || was.phase == Phase::kRampingUp) {
      start_program(port, Program::kPowered, at_ms, was);
      programs_[port].retries = retries;
    } else if (was.phase == Phase::kFaulted) {
      start_program(port, Program::kFaulted, at_ms, was);
      programs_[port].start_ms = std::min(fault_at[port], at_ms);
      programs_[port].fault = was.fault;
      programs_[port].retries = retries && old_program.program != Program::kRampUp;
    } else if (device_changed && old_program.program == Program::kDiscoverySequence) {
      start_program(port, Program::kDiscoverySequence, at_ms, was);
    }
  }
}

void SimulatedChip::schedule(std::vector<ScheduledChange> changes) {
  scheduled_ = std::move(changes);
  std::stable_sort(scheduled_.begin(), scheduled_.end(),
                   [](const ScheduledChange& a, const ScheduledChange& b) { return a.at_ms < b.at_ms; });
}

void SimulatedChip::apply_due(int64_t now_ms) {
  while (!scheduled_.empty() && scheduled_.front().at_ms <= now_ms) {
    const ScheduledChange change = scheduled_.front();
    scheduled_.erase(scheduled_.begin());
    ModuleBench next = *bench_;
    // Checked when it was scheduled; what no longer fits the bench is left out.
    patch_bench_text(change.patch, next);
    change_bench(next, change.at_ms);
  }
}

}  // namespace qlm
