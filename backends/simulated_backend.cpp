// The simulated module: the login's one module unless the options ask for a
// module of its own, paced like a bridge with --simulate-delay.
#include <array>
#include <charconv>
#include <cmath>

#include "registered_backends.h"
#include "system_words.h"
#include "bridge_timing.h"

namespace qlm {

namespace {

// The most --simulate-delay takes, in milliseconds.
constexpr double kMaxDelayMs = 100;

std::string read_delay(const std::string& text, BackendOptions& options) {
  // Plain decimal notation only: no sign, exponent, "inf" or "nan".
  double ms = -1;
  const char* last = text.data() + text.size();
  const bool plain = text.find_first_not_of("0123456789.") == std::string::npos;
  const auto [end, ec] = std::from_chars(text.data(), last, ms, std::chars_format::fixed);
  if (!plain || ec != std::errc() || end != last || ms < 0 || ms > kMaxDelayMs)
    return "--simulate-delay takes milliseconds from 0 to 100, not '" + text + "'";
  options.simulated_transfer_time = std::chrono::microseconds(std::llround(ms * 1000));
  return "";
}

// A scenario file, read whole and checked before any window or transfer.
std::string read_scenario(const std::string& path, BackendOptions& options) {
  std::string error;
  std::optional<Scenario> scenario = load_scenario_file(path, error);
  if (!scenario) return "--simulate-scenario: " + error;
  options.simulated.scenario = std::make_shared<std::optional<Scenario>>(std::move(scenario));
  return "";
}

constexpr auto kSettings = std::to_array<BackendSetting>({
    {"--simulate-delay", "MS",
     "with --simulate, let every bus transfer take MS milliseconds\n"
     "(0 to 100, decimals allowed), as through a slow bridge",
     "paces the simulated module", read_delay},
    {"--simulate-scenario", "FILE",
     "with --simulate, start the simulated module on the scenario in FILE\n"
     "(JSON: its bench, clock and timed changes; see bench --help)",
     "sets up the simulated module", read_scenario},
});

BackendChoice choose(const BackendOptions& options) {
  SimulatedModuleOptions settings = options.simulated;
  settings.notices = options.notices;
  return {[settings, per_transfer = options.simulated_transfer_time] {
            return with_bridge_timing(make_simulated_module(settings), per_transfer);
          },
          {}};
}

AdapterList list(const BackendOptions& options, bool) {
  return free_devices(simulated_backend(), options, /*usb=*/false);
}

}  // namespace

const BackendEntry& simulated_backend() {
  static const BackendEntry entry{
      .name = "simulated",
      .option = "--simulate",
      .help = system_words::simulate_help(),
      .real_bridges = false,
      .settings = kSettings,
      .choose = choose,
      .list = list,
      .list_label = [](const OfferedAdapter&) { return std::string("simulated"); },
  };
  return entry;
}

}  // namespace qlm
