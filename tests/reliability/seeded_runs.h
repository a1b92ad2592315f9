#pragma once
// Seeded runs of the event driver: sessions of random length until a number
// of events has passed, for each seed. A failing seed is reported with what
// replays it: QLM_SEED=<seed> runs just that seed, QLM_EVENTS=<n> sets the
// events per seed.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "panel_driver.h"

namespace qlm::reliability {

struct SeedResult {
  bool ok = true;
  std::string report;  // what broke and the events that led to it
  PanelDriver::Coverage coverage;
  long events = 0;
};

// `front_end`: null for the handlers themselves.
SeedResult run_seed(uint64_t seed, long events, PanelFrontEnd* front_end, DriverRules rules);

// The seeds and events per seed of a run: `fallback_seeds` seeds from 1 and
// `fallback_events` each, unless the environment names them.
std::vector<uint64_t> seeds_to_run(int fallback_seeds);
long events_per_seed(long fallback_events);

// One line of what a seed's run reached.
std::string describe(uint64_t seed, const SeedResult& result);

}  // namespace qlm::reliability
