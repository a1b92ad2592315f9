// The read loop with a rack of slow modules: N simulated modules, each a
// bridge of its own whose every transfer takes DELAY ms (a CP2112 or MCP2221
// takes about 2-3 ms a byte), read for SECONDS at a 1 s interval. Prints the
// read cycles each module got: at least 18 in 20 s keeps the interval.
// Usage: bench_exporter_rack [MODULES [DELAY_MS [SECONDS]]]  (default 16 3 20)
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <vector>

#include "module_poller.h"
#include "observing_adapter.h"
#include "simulated_module.h"

int main(int argc, char** argv) {
  using namespace std::chrono;
  const int modules = argc > 1 ? std::atoi(argv[1]) : 16;
  const double delay_ms = argc > 2 ? std::atof(argv[2]) : 3.0;
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 20;
  const auto delay = duration_cast<nanoseconds>(duration<double, std::milli>(delay_ms));

  std::vector<qlm::ModuleSource> sources;
  for (int i = 0; i < modules; ++i) {
    qlm::ModuleSource s;
    s.bus = "sim";
    s.address = 1 + i % 31;
    s.link_key = "rack:" + std::to_string(i);  // one bridge each
    const int address = s.address;
    s.make_link = [address, delay](std::ostream&) -> std::unique_ptr<qlm::AdapterControl> {
      qlm::SimulatedModuleOptions options;
      options.chip_address = static_cast<uint8_t>(address);
      options.seed = static_cast<uint64_t>(address);
      // The bridge's time per transfer, spent before the transfer is made.
      return std::make_unique<qlm::ObservingAdapter>(
          std::make_unique<qlm::SimulatedModule>(options), qlm::CallObserver{},
          [delay](const qlm::AdapterCall&) { std::this_thread::sleep_for(delay); });
    };
    sources.push_back(std::move(s));
  }
  qlm::ModulePoller poller(std::move(sources), 1000ms, [](const std::string& line) {
    std::cerr << "log: " << line << '\n';
  });
  poller.start();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  poller.stop();

  std::vector<uint64_t> cycles;
  for (const qlm::ModuleSnapshot& s : poller.snapshots()) cycles.push_back(s.read_cycles);
  std::sort(cycles.begin(), cycles.end());
  std::cout << modules << " modules, " << delay_ms << " ms a transfer, " << seconds
            << " s: read cycles per module min " << cycles.front() << ", median "
            << cycles[cycles.size() / 2] << ", max " << cycles.back() << '\n';
  return 0;
}
