// Scenario files as the programs take them, and the module's clock.
#include <gtest/gtest.h>

#include <string>

#include "bench_json.h"
#include "module_clock.h"

namespace qlm::test {

namespace {

struct MalformedCase {
  // Ends up in the test's name through the lambda that closes the suite, so it must be unique and
  // use only letters, digits and underscores.
  const char* name;
  // The whole scenario, not a fragment. Apart from the cases about the JSON itself or the version,
  // each carries "version": 1, so that the refusal comes from the key the case is about.
  const char* text;
  const char* error;  // what the message says: the place, the key, the problem
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's own
// namespace; without it a failure would print the raw bytes of three pointers.
void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class MalformedScenarioTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedScenarioTest, IsRefusedNamingThePlaceAndTheKey) {
  std::string error;
  EXPECT_FALSE(parse_scenario(GetParam().text, error));
  // The text is compared whole, so rewording a message, or the list of names inside one, means
  // changing its case here too.
  EXPECT_EQ(error, GetParam().error);
}

// Places are written as a path from the top: list entries by index from 0, as in changes[0], port
// numbers as quoted keys from "1". NotJson carries the JSON parser's own words: its input is 14
// characters long, so the end is met at column 15. ChangeOfAPulledDevice is well formed line by
// line; it fails because the change at 1 s has already emptied port 1 when the one at 2 s gives it
// a load.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, MalformedScenarioTest,
    ::testing::Values(
        MalformedCase{"NotJson", R"({"version": 1,)",
                      "not JSON: parse error at line 1, column 15: syntax error while parsing object key - "
                      "unexpected end of input; expected string literal"},
        MalformedCase{"NotAnObject", "[1]", "the scenario: an object is wanted, not a list"},
        MalformedCase{"NoVersion", R"({"start": {}})", "the scenario: the key \"version\" is needed"},
        MalformedCase{"LaterVersion", R"({"version": 2})",
                      "version: version 2 is not known; this program reads version 1"},
        MalformedCase{"UnknownTopKey", R"({"version": 1, "stat": {}})", "the scenario: unknown key \"stat\""},
        MalformedCase{"UnknownPortKey", R"({"version": 1, "start": {"ports": {"2": {"device": "pd", "wats": 3}}}})",
                      "start.ports.\"2\": unknown key \"wats\""},
        MalformedCase{"PortZero", R"({"version": 1, "start": {"ports": {"0": {"device": "pd"}}}})",
                      "start.ports: no port \"0\" (ports are \"1\" to \"4\")"},
        MalformedCase{"PortFive", R"({"version": 1, "changes": [{"at": 1, "ports": {"5": {"device": "nothing"}}}]})",
                      "changes[0].ports: no port \"5\" (ports are \"1\" to \"4\")"},
        MalformedCase{"ClassFive", R"({"version": 1, "start": {"ports": {"1": {"device": "pd", "class": 5}}}})",
                      "start.ports.\"1\".class: 5 is out of range (0 to 4)"},
        MalformedCase{"ClassNotWhole", R"({"version": 1, "start": {"ports": {"1": {"device": "pd", "class": 2.5}}}})",
                      "start.ports.\"1\".class: a whole number is wanted, not 2.5"},
        MalformedCase{"ClassAsText", R"({"version": 1, "start": {"ports": {"1": {"device": "pd", "class": "4"}}}})",
                      "start.ports.\"1\".class: a whole number is wanted, not a string"},
        MalformedCase{"ClassOfALegacyDevice", R"({"version": 1, "start": {"ports": {"3": {"device": "legacy", "class": 1}}}})",
                      "start.ports.\"3\".class: only a powered device (\"pd\") has a class"},
        MalformedCase{"UnknownDevice", R"({"version": 1, "start": {"ports": {"1": {"device": "phone"}}}})",
                      "start.ports.\"1\".device: no device \"phone\" (nothing, pd, legacy, low-signature, "
                      "high-signature, short)"},
        MalformedCase{"LoadOnAShort", R"({"version": 1, "start": {"ports": {"1": {"device": "short", "watts": 3}}}})",
                      "start.ports.\"1\".watts: a \"short\" draws no load of its own"},
        MalformedCase{"WattsAndMilliamps", R"({"version": 1, "start": {"ports": {"1": {"device": "pd", "watts": 3, "milliamps": 5}}}})",
                      "start.ports.\"1\": give \"watts\" or \"milliamps\", not both"},
        MalformedCase{"SupplyAsText", R"({"version": 1, "start": {"supply_volts": "44"}})",
                      "start.supply_volts: a number is wanted, not a string"},
        MalformedCase{"SurgeLongerThanItsPeriod",
                      R"({"version": 1, "start": {"ports": {"4": {"surge": {"every": 10, "for": 20, "watts": 5}}}}})",
                      "start.ports.\"4\".surge.for: the surge lasts longer than its period"},
        MalformedCase{"BusRegisterOutOfRange", R"({"version": 1, "start": {"bus": {"failing": {"128": 5}}}})",
                      "start.bus.failing: no register byte \"128\" (0 to 127)"},
        MalformedCase{"ChangesNotAList", R"({"version": 1, "changes": {}})", "changes: a list is wanted, not an object"},
        MalformedCase{"ChangeWithoutTime", R"({"version": 1, "changes": [{"supply_volts": 44}]})",
                      "changes[0]: the key \"at\" (seconds from the start) is needed"},
        MalformedCase{"TimesOutOfOrder",
                      R"({"version": 1, "changes": [{"at": 10, "supply_volts": 44}, {"at": 5, "supply_volts": 48}]})",
                      "changes[1].at: 5.0 comes before the 10.0 of changes[0]; changes go in time order"},
        MalformedCase{"ChangeOfAPulledDevice",
                      R"({"version": 1, "changes": [{"at": 1, "ports": {"1": {"device": "nothing"}}}, {"at": 2, "ports": {"1": {"watts": 4}}}]})",
                      "changes[1].ports.\"1\".watts: a \"nothing\" draws no load of its own"},
        MalformedCase{"UnknownClock", R"({"version": 1, "clock": {"mode": "fast"}})",
                      "clock.mode: no clock \"fast\" (wall, frozen, stepped or speed)"},
        MalformedCase{"SteppedWithoutStep", R"({"version": 1, "clock": {"mode": "stepped"}})",
                      "clock: the key \"step\" (seconds per read cycle) is needed"},
        MalformedCase{"FactorOfAFrozenClock", R"({"version": 1, "clock": {"mode": "frozen", "factor": 2}})",
                      "clock.factor: not taken by the clock \"frozen\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Scenario, StartsOverTheDefaultBenchAndChecksEachChangeOnTheBenchBeforeIt) {
  std::string error;
  // Two changes share the time 10: equal times are accepted, while a step back is refused
  // (TimesOutOfOrder above). The 30 watts come without a device, which works because the start has
  // put a powered device on port 2.
  const auto scenario = parse_scenario(R"({
    "version": 1,
    "clock": {"mode": "stepped", "step": 0.5},
    "start": {"ports": {"2": {"device": "pd", "class": 4, "watts": 25.5}}},
    "changes": [
      {"at": 10, "ports": {"2": {"watts": 30}}},
      {"at": 10, "supply_volts": 44},
      {"at": 12.5, "ports": {"3": {"device": "short"}}}
    ]})", error);
  // Stops here on a refusal, since the lines below dereference the result.
  ASSERT_TRUE(scenario) << error;
  EXPECT_EQ(scenario->clock->mode, ClockSetting::Mode::kStepped);
  // Seconds in the file become whole milliseconds: 0.5 gives 500 here, and 12.5 gives 12'500 for
  // the last change.
  EXPECT_EQ(scenario->clock->step_ms, 500);
  // Port 1 is not named in the start, so it keeps its default device; port "2" of the file is
  // index 1 here.
  EXPECT_EQ(scenario->start.ports[0], default_attached_devices()[0]);
  EXPECT_EQ(scenario->start.ports[1].load_watts, 25.5);
  ASSERT_EQ(scenario->changes.size(), 3u);
  EXPECT_EQ(scenario->changes[2].at_ms, 12'500);
  ModuleBench bench = scenario->start;
  // Each patch holds just what changes, so they are laid one after another on the same bench, in
  // file order.
  for (const auto& change : scenario->changes) ASSERT_TRUE(patch_bench_text(change.patch, bench));
  EXPECT_EQ(bench.ports[1].load_watts, 30);
  EXPECT_EQ(bench.supply_volts, 44);
  EXPECT_EQ(bench.ports[2].kind, AttachedDevice::Kind::kShort);
}

TEST(Scenario, AFileThatCannotBeReadIsNamed) {
  std::string error;
  // The parent folder is missing as well, so the open fails whichever user runs the test.
  EXPECT_FALSE(load_scenario_file("/nonexistent/scenario.json", error));
  // The last part is the system's own text for a missing file, put after the path and the reason.
  EXPECT_EQ(error, "/nonexistent/scenario.json: cannot read the scenario: No such file or directory");
}

TEST(ModuleClock, RunsAsItsSettingSaysAndNeverBack) {
  // Every call takes the wall time as an argument, so the test needs no sleeps. Module time is the
  // wall time since power-on: 3500 - 1000 = 2500.
  ModuleClock clock(1000);  // powered at wall time 1 s
  EXPECT_EQ(clock.now(3500), 2500);
  clock.set({ClockSetting::Mode::kFrozen}, 3500);
  EXPECT_EQ(clock.now(90'000), 2500);
  // A frozen clock still moves when told to: 2500 + 30'000 = 32'500, whatever the wall time is.
  clock.advance(30'000, 90'000);
  EXPECT_EQ(clock.now(91'000), 32'500);
  clock.set({ClockSetting::Mode::kStepped, 250}, 91'000);
  // In stepped mode the end of a read cycle moves the clock, not the wall: two cycles of 250 ms
  // take 32'500 to 33'000.
  clock.cycle_ended(95'000);
  clock.cycle_ended(96'000);
  EXPECT_EQ(clock.now(99'000), 33'000);
  // A new setting carries on from the time reached. At factor 10, 500 ms of wall time add 5000 ms:
  // 33'000 becomes 38'000.
  clock.set({ClockSetting::Mode::kSpeed, 0, 10}, 100'000);
  EXPECT_EQ(clock.now(100'500), 38'000);
  clock.set({ClockSetting::Mode::kWall}, 100'500);
  EXPECT_EQ(clock.now(50'000), 38'000);  // the wall clock set back: the module waits
  // The earlier reading at 50'000 has not moved the starting point: 1000 ms after the change of
  // setting at 100'500, the module is 1000 ms further.
  EXPECT_EQ(clock.now(101'500), 39'000);
  ModuleClock back;
  ASSERT_TRUE(back.load(clock.save()));
  // Equality covers the state as a whole, so a field that save() left out would show here if it
  // differs from a new clock's.
  EXPECT_EQ(back, clock);
  EXPECT_FALSE(back.load("clock 9 0 1 0 0 0"));
  // A saved clock with one field too many is refused rather than read up to the part that fits.
  EXPECT_FALSE(back.load(clock.save() + " 1"));
}

}  // namespace

}  // namespace qlm::test
