// Random sequences of clicks, ticks and adapter faults against the simulated
// module, straight to the panel's handlers. A failing seed is printed;
// QLM_SEED=<seed> replays just that one (QLM_EVENTS=<n> sets the events per seed).
#include <gtest/gtest.h>

#include <cstdio>

#include "seeded_runs.h"

namespace qlm::reliability {
namespace {

void run_seeds(DriverRules rules) {
  const long events = events_per_seed(1000);
  for (uint64_t seed : seeds_to_run(6)) {
    const SeedResult result = run_seed(seed, events, rules);
    ASSERT_TRUE(result.ok) << result.report;
    std::printf("%s\n", describe(seed, result).c_str());
  }
}

// Failed reads never leave "USB to I2C interface found" on the status line,
// among every other rule.
TEST(RandomEvents, PanelKeepsItsRulesWhateverTheUserAndTheAdapterDo) { run_seeds(DriverRules{}); }

}  // namespace
}  // namespace qlm::reliability
