// Soak: the panel left running with auto read on against the simulated module,
// 100,000 one-second ticks on an injected clock, so hours of bench time pass in
// seconds. Faults come and go on a fixed schedule: bursts of failing
// transfers, single raised errors, and near the end the adapter pulled and
// plugged in again. Reports peak and current resident memory and open
// descriptors before and after. Fails (exit 1) when memory grows by 1 MiB or
// more, a descriptor stays open, the values do not come back after a burst of
// failures, or errors flood the error stream (more lines than raising faults).
//   qlm_soak [ticks]
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>

#include "adapter_host.h"
#include "form1.h"
#include "simulated_module.h"

namespace {

struct Usage {
  long hwm_kib = 0;      // VmHWM: peak resident set
  long rss_kib = 0;      // VmRSS: resident set now
  long maxrss_kib = 0;   // getrusage's peak
  long descriptors = 0;  // entries of /proc/self/fd
};

long status_field(const std::string& name) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(name + ":")) return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
  return -1;
}

Usage measure() {
  Usage u;
  u.hwm_kib = status_field("VmHWM");
  u.rss_kib = status_field("VmRSS");
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  u.maxrss_kib = ru.ru_maxrss;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++u.descriptors;
  return u;
}

void print(const char* when, const Usage& u) {
  std::printf("%-6s VmHWM %6ld KiB  VmRSS %6ld KiB  ru_maxrss %6ld KiB  open fds %ld\n", when,
              u.hwm_kib, u.rss_kib, u.maxrss_kib, u.descriptors);
}

class QuietPrompt final : public qlm::MessagePrompt {
 public:
  void show_message(std::string_view) override {}
};

// Error lines are counted, not kept: a soak must not grow a buffer of them.
class CountingBuffer final : public std::streambuf {
 public:
  long lines = 0;

 protected:
  int overflow(int ch) override {
    if (ch == '\n') ++lines;
    return ch;
  }
};

// The fault schedule: a clean stretch, then one fault, again and again; the
// generator is fixed so that every run meets the same faults.
class FaultSchedule {
 public:
  explicit FaultSchedule(long ticks) : pull_at_(ticks - ticks / 50), replug_at_(ticks - ticks / 100) {
    next_at_ = clean_stretch();
  }

  long raise_faults = 0;     // raised errors injected, pulls included
  long failure_bursts = 0;   // stretches of failing transfers
  long recoveries_checked = 0;

  // Before tick `tick`: starts or ends a fault. Returns true when the ticks
  // since the last fault were clean long enough for the values to be back.
  bool before_tick(long tick, qlm::SimulatedModule& module) {
    if (tick == pull_at_) {
      module.fail_transfers(0);
      module.disappear();
      ++raise_faults;
      return false;
    }
    if (tick == replug_at_) {
      module.reappear();
      return false;
    }
    if (tick >= pull_at_) return false;
    if (tick == burst_end_) {
      module.fail_transfers(0);
      clean_since_ = tick;
    }
    if (tick != next_at_) return false;
    const bool recovered = clean_since_ >= 0 && tick - clean_since_ >= kSettleTicks;
    switch (below(3)) {
      case 0: {
        static constexpr int16_t kStatuses[] = {1, 2, 5, -1};
        module.fail_transfers(kStatuses[below(4)]);
        burst_end_ = tick + 1 + below(30);
        clean_since_ = -1;
        ++failure_bursts;
        break;
      }
      default:
        // Anywhere in the tick: its keep-alive read or one of its 51 reads.
        module.raise_at_transfer(1 + below(52));
        clean_since_ = tick + 1;
        ++raise_faults;
        break;
    }
    next_at_ = tick + clean_stretch();
    if (burst_end_ > tick) next_at_ += burst_end_ - tick;
    return recovered;
  }

 private:
  static constexpr long kSettleTicks = 3;

  long clean_stretch() { return 20 + below(400); }
  int below(int n) { return static_cast<int>(random_() % static_cast<uint64_t>(n)); }

  std::mt19937_64 random_{6610};
  long pull_at_;
  long replug_at_;
  long next_at_ = 0;
  long burst_end_ = -1;
  long clean_since_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const long ticks = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
  if (ticks < 100) {
    std::fprintf(stderr, "qlm_soak: at least 100 ticks\n");
    return 2;
  }
  uint64_t now_ms = 0;
  qlm::SimulatedModule* module = nullptr;
  qlm::set_adapter_factory([&now_ms, &module]() -> std::unique_ptr<qlm::AdapterControl> {
    qlm::SimulatedModuleOptions options;
    options.clock_ms = [&now_ms] { return now_ms; };
    auto made = std::make_unique<qlm::SimulatedModule>(options);
    module = made.get();
    return made;
  });

  QuietPrompt prompt;
  CountingBuffer error_lines;
  std::ostream errors(&error_lines);
  int exit_code = 0;
  Usage start, end;
  FaultSchedule faults(ticks);
  {
    qlm::Form1 form(prompt, errors);
    form.Form_Load();
    form.user_select(qlm::ControlId::mode_list, 0, 2);  // "Power Management": every row shows values
    form.mode_list_Click();
    form.auto_read_Click();
    if (form.auto_read_flag() != qlm::kTrue || module == nullptr) {
      std::fprintf(stderr, "auto read did not switch on\n");
      return 2;
    }
    // Let the simulated ports come up before the faults start.
    for (int i = 0; i < 5; ++i) {
      now_ms += 1000;
      form.Timer1_Timer();
    }
    auto volts = [&form] { return form.controls().text(qlm::ControlId::decivolts_running, 0); };
    start = measure();
    const auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < ticks; ++i) {
      // Port 1 is powered: after a clean stretch it shows so again, with its voltage.
      if (faults.before_tick(i, *module)) {
        ++faults.recoveries_checked;
        const std::string port1 = form.controls().text(qlm::ControlId::detect_status_label, 0);
        if ((port1 != "Power On" || volts() == "0.000") && exit_code == 0) {
          std::printf("tick %ld: after the faults had ended port 1 shows \"%s\" at %s V\n", i,
                      port1.c_str(), volts().c_str());
          exit_code = 1;
        }
      }
      now_ms += 1000;
      form.Timer1_Timer();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    end = measure();
    const std::string& status = form.controls().text(qlm::ControlId::open_first_free_device_succcess);
    std::printf("%ld ticks with auto read on in %.2f s (%.1f us per tick, %.0f h of bench time)\n",
                ticks, seconds, seconds * 1e6 / static_cast<double>(ticks), ticks / 3600.0);
    std::printf("faults: %ld bursts of failing transfers, %ld raised (one pull among them); "
                "values back after %ld of them\n",
                faults.failure_bursts, faults.raise_faults, faults.recoveries_checked);
    std::printf("status line \"%s\", %ld error lines, port 1 voltage %s V\n", status.c_str(),
                error_lines.lines, volts().c_str());
    // Each raised fault is said once, and so is each burst's failed reads.
    const long most_lines = faults.raise_faults + faults.failure_bursts;
    if (error_lines.lines == 0 || error_lines.lines > most_lines) {
      std::printf("the faults gave %ld error lines: wanted 1 to %ld\n", error_lines.lines,
                  most_lines);
      exit_code = 1;
    }
    if (faults.recoveries_checked == 0) {
      std::printf("no fault was followed by a clean stretch\n");
      exit_code = 1;
    }
    form.Form_Unload();
  }
  qlm::set_adapter_factory({});
  print("start", start);
  print("end", end);
  const long growth_kib = end.rss_kib - start.rss_kib;
  const long hwm_growth_kib = end.hwm_kib - start.hwm_kib;
  const long fd_growth = end.descriptors - start.descriptors;
  std::printf("growth: VmRSS %+ld KiB, VmHWM %+ld KiB, descriptors %+ld\n", growth_kib,
              hwm_growth_kib, fd_growth);
  if (growth_kib >= 1024 || hwm_growth_kib >= 1024 || fd_growth > 0) exit_code = 1;
  std::printf("%s\n", exit_code == 0 ? "PASS" : "FAIL");
  return exit_code;
}
