// What a day of auto read costs the telemetry recorder in memory, whether or
// not its window is ever opened: 86,400 one-second cycles of the panel on the
// simulated module (a fast clock: a few seconds of real time) through the
// panel's recorder, against the size of the values the charts plot (the
// cycle's time and three quantities of four ports as floats, 56 bytes a
// cycle). Also the same cycles kept as before: each cycle's four log rows
// held as their text. Each runs in a process of its own, so that neither
// inherits the other's heap. Prints bytes held (heap growth, glibc's
// mallinfo2) and resident growth; exits 1 when the recorder holds more than
// twice the plotted values.
//   bench_recorder_memory [cycles]
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "adapter_host.h"
#include "form1.h"
#include "panel_log_rows.h"
#include "ring_buffer.h"
#include "simulated_module.h"
#include "telemetry_recorder.h"

namespace {

class QuietPrompt final : public qlm::MessagePrompt {
 public:
  void show_message(std::string_view) override {}
};

// The earlier form, for comparison: every cycle's values and its four rows as text.
class TextKeeping final : public qlm::PanelListener {
 public:
  explicit TextKeeping(const qlm::ControlModel& controls) : controls_(controls) {}
  void read_cycle_completed(const qlm::Reading& reading) override {
    Cycle& c = history_.push_slot();
    c.time = reading.time;
    c.log_lines.clear();
    qlm::append_panel_log_lines(c.log_lines, controls_, reading);
  }

 private:
  struct Cycle {
    std::chrono::system_clock::time_point time;
    bool measured = false;
    std::array<std::array<float, qlm::kPortCount>, qlm::kMeasuredQuantityCount> values{};
    std::string log_lines;
  };
  const qlm::ControlModel& controls_;
  qlm::RingBuffer<Cycle> history_{qlm::kHistoryCapacity};
};

std::size_t heap_bytes() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;  // in use from the arenas, and in mmapped blocks
}

long rss_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("VmRSS:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

struct Held {
  std::size_t heap = 0;
  long rss_kib = 0;
};

// The panel on the simulated module in Power Management, `cycles` reads a
// second apart, into `listener` made from the panel's controls.
template <typename Listener>
Held run(long cycles) {
  uint64_t clock_ms = 500;
  qlm::set_adapter_factory([&] {
    qlm::SimulatedModuleOptions options;
    options.clock_ms = [&] { return clock_ms; };
    return std::make_unique<qlm::SimulatedModule>(options);
  });
  QuietPrompt prompt;
  std::ostringstream errors;
  qlm::Form1 form(prompt, errors);
  form.Form_Load();
  form.user_select(qlm::ControlId::mode_list, 0, qlm::kModePowerManagement);
  form.mode_list_Click();
  malloc_trim(0);
  const std::size_t heap_before = heap_bytes();
  const long rss_before = rss_kib();
  auto listener = std::make_unique<Listener>(form.controls());
  form.add_listener(*listener);
  for (long i = 0; i < cycles; ++i) {
    clock_ms += 1000;
    form.read_from_device_register_0_Click();
  }
  const Held held{heap_bytes() - heap_before, rss_kib() - rss_before};

  form.remove_listener(*listener);
  form.Form_Unload();
  return held;
}

// `run` in a child process; its figures come back through a pipe.
template <typename Listener>
Held in_child(long cycles) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(2);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const Held held = run<Listener>(cycles);
    const bool whole = write(fds[1], &held, sizeof held) == static_cast<ssize_t>(sizeof held);
    _exit(whole ? 0 : 1);
  }
  close(fds[1]);
  Held held;
  const bool whole = read(fds[0], &held, sizeof held) == static_cast<ssize_t>(sizeof held);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!whole || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(2);
  return held;
}

}  // namespace

int main(int argc, char** argv) {
  const long cycles = argc > 1 ? std::strtol(argv[1], nullptr, 10) : static_cast<long>(qlm::kHistoryCapacity);
  // The plotted values: the time and 3 quantities x 4 ports of floats.
  const double plotted = static_cast<double>(cycles) * (8 + 4 * qlm::kMeasuredQuantityCount * qlm::kPortCount);
  const Held old_form = in_child<TextKeeping>(cycles);
  const Held recorder = in_child<qlm::TelemetryRecorder>(cycles);
  std::printf("%ld cycles; plotted values %.2f MB (%zu bytes a cycle held now)\n", cycles, plotted / 1e6,
              sizeof(qlm::CycleSample));
  std::printf("%-28s %10s %8s %12s\n", "", "heap MB", "ratio", "RSS growth MB");
  auto row = [&](const char* name, const Held& h) {
    std::printf("%-28s %10.2f %8.2f %12.2f\n", name, static_cast<double>(h.heap) / 1e6,
                static_cast<double>(h.heap) / plotted, static_cast<double>(h.rss_kib) * 1024 / 1e6);
  };
  row("rows kept as text (before)", old_form);
  row("the recorder", recorder);
  return static_cast<double>(recorder.heap) <= 2 * plotted ? 0 : 1;
}
