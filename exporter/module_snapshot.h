#pragma once
// What the exporter knows of one module at a moment: whether it answered its
// last read cycle, its last reading, and its counters. A plain value, copied
// out of the poller for every scrape.
#include <cstdint>
#include <optional>
#include <string>

#include "reading.h"

namespace qlm {

struct ModuleSnapshot {
  std::string bus;  // the `bus` label
  int address = 0;  // 7-bit, the `address` label
  bool up = false;  // the last read cycle gave a reading
  // The last reading the module gave; kept while it is down, for its time.
  std::optional<Reading> reading;
  uint64_t read_cycles = 0;             // every cycle run, answered or not
  uint64_t read_failures = 0;           // cycles that gave no reading
  uint64_t register_read_failures = 0;  // single reads with a non-zero status
  // How long the last sweep of the module's link took: the read cycles of
  // every module on its bus, in seconds; nothing before the first.
  std::optional<double> sweep_seconds;
};

}  // namespace qlm
