/*
 * Drives one PanelDriver per seed through whole sessions until enough events have passed, and lets
 * the environment override the seeds and the event count. One SeededChoices feeds the session
 * lengths, the front end and the driver, so adding or reordering a draw changes what a seed
 * replays.
 */
#include "seeded_runs.h"

#include <cstdlib>

namespace qlm::reliability {

SeedResult run_seed(uint64_t seed, long events, DriverRules rules,
                    const FrontEndMaker& make_front_end) {
  SeededChoices choices(seed);
  // Declared before the driver, which keeps a reference to it, so that it is destroyed after the
  // driver.
  const std::unique_ptr<PanelFrontEnd> front_end = make_front_end ? make_front_end(choices) : nullptr;
  PanelDriver driver(choices, front_end.get(), rules);
  // The count is checked only between sessions: one begun at 999 of 1000 events still runs its
  // full length, so a run may end past the target.
  while (driver.events() < events) {
    const long session_length = 50 + choices.below(400);
    bool ok = driver.open_session();
    for (long i = 0; ok && i < session_length; ++i) ok = driver.step();
    ok = ok && driver.close_session();
    if (!ok) {
      SeedResult failed;
      failed.ok = false;
      failed.report = "seed " + std::to_string(seed) + " failed (replay: QLM_SEED=" +
                      std::to_string(seed) + ")\n" + driver.failure() + "\nlatest events:\n" +
                      driver.history();
      return failed;
    }
  }
  SeedResult result;
  result.coverage = driver.coverage();
  result.events = driver.events();
  return result;
}

namespace {

long env_number(const char* name, long fallback) {
  const char* text = std::getenv(name);
  // Base 0 reads 0x10 as 16 and 010 as 8.
  return text && *text ? std::strtol(text, nullptr, 0) : fallback;
}

}  // namespace

std::vector<uint64_t> seeds_to_run(int fallback_seeds) {
  std::vector<uint64_t> seeds;
  // A seed from the environment replaces the whole list; otherwise a fallback of 6 gives seeds 1
  // to 6.
  if (const char* seed = std::getenv("QLM_SEED"); seed && *seed)
    seeds.push_back(std::strtoull(seed, nullptr, 0));
  else
    for (int s = 1; s <= fallback_seeds; ++s) seeds.push_back(static_cast<uint64_t>(s));
  return seeds;
}

long events_per_seed(long fallback_events) { return env_number("QLM_EVENTS", fallback_events); }

std::string describe(uint64_t seed, const SeedResult& result) {
  const PanelDriver::Coverage& c = result.coverage;
  return "seed " + std::to_string(seed) + ": " + std::to_string(result.events) + " events in " +
         std::to_string(c.sessions) + " sessions; " + std::to_string(c.decoded_cycles) +
         " whole read cycles checked, " + std::to_string(c.cut_cycles) + " cut short by an error, " +
         std::to_string(c.failed_read_cycles) + " with failed reads; " +
         std::to_string(c.nested_ticks) + " ticks under a jumper box; " + std::to_string(c.writes) +
         " writes, " + std::to_string(c.refused_writes) + " refused; " + std::to_string(c.raised) +
         " events raised; " + std::to_string(c.skipped) + " on disabled controls";
}

}  // namespace qlm::reliability
