#pragma once
// Seeded runs of the event driver: sessions of random length until a number
// of events has passed, for each seed. A failing seed is reported with what
// replays it: QLM_SEED=<seed> runs just that seed, QLM_EVENTS=<n> sets the
// events per seed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "choices.h"
#include "front_end.h"
#include "panel_driver.h"

namespace qlm::reliability {

struct SeedResult {
  bool ok = true;
  std::string report;  // what broke and the events that led to it
  PanelDriver::Coverage coverage;
  long events = 0;
};

// Makes the front end for a run, on the run's choices.
using FrontEndMaker = std::function<std::unique_ptr<PanelFrontEnd>(Choices&)>;

// Without a front-end maker the driver calls the handlers itself.
SeedResult run_seed(uint64_t seed, long events, DriverRules rules,
                    const FrontEndMaker& make_front_end = {});

// The seeds and events per seed of a run: `fallback_seeds` seeds from 1 and
// `fallback_events` each, unless the environment names them.
std::vector<uint64_t> seeds_to_run(int fallback_seeds);
long events_per_seed(long fallback_events);

// One line of what a seed's run reached.
std::string describe(uint64_t seed, const SeedResult& result);

}  // namespace qlm::reliability
