// The event driver through the real window, offscreen: clicks and key presses
// on its widgets, ticks as timer events, nested ticks under the jumper box,
// and after every event the window showing what the model holds. A failing
// seed is printed; QLM_SEED=<seed> replays just that one (QLM_EVENTS=<n> sets
// the events per seed).
#include <gtest/gtest.h>

#include <cstdio>

#include "seeded_runs.h"
#include "window_front_end.h"

namespace qlm::reliability {
namespace {

void run_seeds(DriverRules rules) {
  const long events = events_per_seed(1000);
  for (uint64_t seed : seeds_to_run(3)) {
    const SeedResult result = run_seed(seed, events, rules, [](Choices& choices) {
      return std::make_unique<WindowFrontEnd>(choices);
    });
    ASSERT_TRUE(result.ok) << result.report;
    std::printf("window %s\n", describe(seed, result).c_str());
  }
}

// Failed reads never leave "USB to I2C interface found" on the status line,
// among every other rule.
TEST(RandomWindowEvents, TheWindowKeepsThePanelsRulesWhateverTheUserAndTheAdapterDo) {
  run_seeds(DriverRules{});
}

}  // namespace
}  // namespace qlm::reliability
