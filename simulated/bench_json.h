#pragma once
// The bench, the clock and a scenario in their JSON form: what a scenario
// file holds, what `qlm6610 bench --json` prints and what the state file
// keeps. A patch names only what it changes:
//
//   {"ports": {"2": {"device": "pd", "class": 4, "watts": 25.5}, "3": {"device": "short"}},
//    "supply_volts": 44, "ambient_celsius": 27, "bus": {"failing": {"32": 5}}}
//
// A port entry with "device" replaces the port's device (its other keys
// start from that kind's defaults); without it, it changes the device there.
// The bus's "failing" and "loose_bits" set the registers they name; a 0
// clears a register's entry.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench.h"
#include "simulated_chip.h"

namespace qlm {

// Applies `patch` (at `place`, for messages: "start", "changes[2]") to
// `bench`. Returns "" or the problem as "PLACE: what is wrong", naming the
// key; `bench` is then unchanged.
std::string patch_bench(const nlohmann::json& patch, ModuleBench& bench, const std::string& place);
// The same from JSON text; false (and `bench` unchanged) on any problem.
bool patch_bench_text(std::string_view text, ModuleBench& bench);

// The whole bench as a patch that makes it from any other.
nlohmann::json bench_json(const ModuleBench& bench);

nlohmann::json clock_json(const ClockSetting& clock);
std::string parse_clock(const nlohmann::json& value, ClockSetting& clock, const std::string& place);

// The names of the device kinds, as the JSON and the tool take them.
std::string_view device_kind_name(AttachedDevice::Kind kind);
std::optional<AttachedDevice::Kind> device_kind_of(std::string_view name);

inline constexpr int kScenarioVersion = 1;

struct Scenario {
  ModuleBench start;                  // the default bench with the file's "start" over it
  std::optional<ClockSetting> clock;
  std::vector<SimulatedChip::ScheduledChange> changes;  // in time order, ms from the start
  bool operator==(const Scenario&) const = default;
};

// A scenario file's text; `error` as "PLACE: what is wrong" on failure.
std::optional<Scenario> parse_scenario(std::string_view text, std::string& error);
// The file at `path`; `error` begins with the path.
std::optional<Scenario> load_scenario_file(const std::string& path, std::string& error);

}  // namespace qlm
