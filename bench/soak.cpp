// Soak: the panel left running with auto read on against the simulated module,
// 100,000 one-second ticks on an injected clock, so hours of bench time pass in
// seconds. Reports peak and current resident memory and open descriptors before
// and after; fails (exit 1) when memory grows by 1 MiB or more or a descriptor
// stays open.
//   qlm_soak [ticks]
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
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

}  // namespace

int main(int argc, char** argv) {
  const long ticks = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
  uint64_t now_ms = 0;
  qlm::set_adapter_factory([&now_ms]() -> std::unique_ptr<qlm::AdapterControl> {
    qlm::SimulatedModuleOptions options;
    options.clock_ms = [&now_ms] { return now_ms; };
    return std::make_unique<qlm::SimulatedModule>(options);
  });

  QuietPrompt prompt;
  CountingBuffer error_lines;
  std::ostream errors(&error_lines);
  int exit_code = 0;
  Usage start, end;
  {
    qlm::Form1 form(prompt, errors);
    form.Form_Load();
    form.user_select(qlm::ControlId::mode_list, 0, 2);  // "Power Management": every row shows values
    form.mode_list_Click();
    form.auto_read_Click();
    if (form.auto_read_flag() != qlm::kTrue) {
      std::fprintf(stderr, "auto read did not switch on\n");
      return 2;
    }
    start = measure();
    const auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < ticks; ++i) {
      now_ms += 1000;
      form.Timer1_Timer();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    end = measure();
    const std::string& status = form.controls().text(qlm::ControlId::open_first_free_device_succcess);
    std::printf("%ld ticks with auto read on in %.2f s (%.1f us per tick, %.0f h of bench time)\n",
                ticks, seconds, seconds * 1e6 / static_cast<double>(ticks), ticks / 3600.0);
    std::printf("status line \"%s\", %ld error lines, port 1 voltage %s V\n", status.c_str(),
                error_lines.lines, form.controls().text(qlm::ControlId::decivolts_running, 0).c_str());
    if (status != qlm::kFoundText || error_lines.lines != 0) exit_code = 1;
    form.Form_Unload();
  }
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
