#pragma once
// Simulated modules whose clock stands still once the ports have settled, so
// that every reading of one, by the exporter or directly, gives the same bytes.
#include <cstdint>
#include <memory>
#include <vector>

#include "module_source.h"
#include "reading.h"
#include "simulated_module.h"

namespace qlm::test {

// Long after power-on: every port has run its discovery sequence.
inline constexpr uint64_t kSettledMs = 30000;

// The options of a module at `address`: power-on at 0 ms, every later look at
// the clock kSettledMs.
SimulatedModuleOptions frozen_options(int address);

// An opened simulated module on that clock.
std::unique_ptr<SimulatedModule> frozen_module(int address);

// A source for the poller: the frozen module at `address`, a link of its own.
ModuleSource frozen_source(int address);
std::vector<ModuleSource> frozen_sources(const std::vector<int>& addresses);

// One read cycle of a fresh frozen module at `address`.
Reading direct_reading(int address);

}  // namespace qlm::test
