// Random sequences of clicks, ticks and adapter faults against the simulated
// module. A failing seed is printed; QLM_SEED=<seed> replays just that one
// (QLM_EVENTS=<n> sets the events per seed).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "choices.h"
#include "panel_driver.h"

namespace qlm::reliability {
namespace {

struct RunResult {
  bool ok = true;
  std::string report;
  PanelDriver::Coverage coverage;
  long events = 0;
};

RunResult run_seed(uint64_t seed, long events) {
  SeededChoices choices(seed);
  PanelDriver driver(choices);
  while (driver.events() < events) {
    const long session_length = 50 + choices.below(400);
    bool ok = driver.open_session();
    for (long i = 0; ok && i < session_length; ++i) ok = driver.step();
    ok = ok && driver.close_session();
    if (!ok) {
      RunResult failed;
      failed.ok = false;
      failed.report = "seed " + std::to_string(seed) + " failed (replay: QLM_SEED=" +
                      std::to_string(seed) + ")\n" + driver.failure() + "\nlatest events:\n" +
                      driver.history();
      return failed;
    }
  }
  RunResult result;
  result.coverage = driver.coverage();
  result.events = driver.events();
  return result;
}

long env_number(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtol(text, nullptr, 0) : fallback;
}

TEST(RandomEvents, PanelKeepsItsRulesWhateverTheUserAndTheAdapterDo) {
  const long events = env_number("QLM_EVENTS", 1000);
  std::vector<uint64_t> seeds;
  if (const char* seed = std::getenv("QLM_SEED"); seed && *seed)
    seeds.push_back(std::strtoull(seed, nullptr, 0));
  else
    for (uint64_t s = 1; s <= 6; ++s) seeds.push_back(s);
  for (uint64_t seed : seeds) {
    const RunResult result = run_seed(seed, events);
    ASSERT_TRUE(result.ok) << result.report;
    const auto& c = result.coverage;
    std::printf("seed %llu: %ld events in %ld sessions; %ld whole read cycles checked, %ld cut "
                "short by an error; %ld writes, %ld refused; %ld events raised; %ld on disabled "
                "controls\n",
                static_cast<unsigned long long>(seed), result.events, c.sessions, c.decoded_cycles,
                c.cut_cycles, c.writes, c.refused_writes, c.raised, c.skipped);
  }
}

}  // namespace
}  // namespace qlm::reliability
