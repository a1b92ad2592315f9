#pragma once
// Where a simulated module's chip lives between transfers: in this program
// only (the unit tests' chip), or in a state file that every program of the
// login shares (the module the programs get). The store also keeps the
// module's clock, so that every program sharing a chip sees the same time.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "adapter_notice.h"
#include "module_clock.h"
#include "simulated_chip.h"

namespace qlm {

// The module as one transfer (or one change of the bench) sees it.
struct ModuleState {
  SimulatedChip& chip;
  ModuleClock& clock;
  int64_t wall_ms;  // the wall clock the module's time follows, ms
  int64_t now_ms;   // the module's time, ms
  // After a change of the clock: the module's time as it is now.
  void clock_changed() { now_ms = std::max(clock.now(wall_ms), now_ms); }
};

class ChipStore {
 public:
  virtual ~ChipStore() = default;
  // Runs `use` on the module with no other program's transfer in between,
  // and keeps what it changed (the chip, its bench, the clock).
  virtual void with_module(const std::function<void(ModuleState&)>& use) = 0;
  // The same for the chip alone, at the module's time (ms).
  void with_chip(const std::function<void(SimulatedChip&, int64_t now_ms)>& use) {
    with_module([&](ModuleState& m) { use(m.chip, m.now_ms); });
  }
  // From hold to the matching release (they nest) no other program uses the
  // chip: the with_module calls between them are one step for the others.
  virtual void hold() {}
  virtual void release() {}
};

// The chip in this program's memory; `clock_ms` (ms since some start) or,
// when empty, the steady clock since the store was made. Only this program
// sees it: nothing to hold.
class LocalChipStore final : public ChipStore {
 public:
  LocalChipStore(uint64_t seed, std::function<uint64_t()> clock_ms);
  void with_module(const std::function<void(ModuleState&)>& use) override;

 private:
  int64_t wall_ms() const;
  std::function<uint64_t()> clock_ms_;
  std::chrono::steady_clock::time_point start_;
  SimulatedChip chip_;
  ModuleClock clock_;
};

struct SharedChipStoreOptions {
  uint8_t chip_address = 1;  // one module, and one file, per chip address
  uint64_t seed = 1;
  // Wall-clock milliseconds (Unix time); empty: the system clock.
  std::function<uint64_t()> wall_ms;
  // Empty: simulated::state_directory().
  std::string directory;
  // Told once when the state could not be kept or was found damaged.
  AdapterNoticeSink notices;
};

// The module of the login: a state file per chip address (state_file.h),
// read under its lock at the start of each transfer or held step, and
// replaced whole after one that changed the chip. The module's clock is the
// wall clock since the file's module was first powered, so its loads and
// faults follow the time of day the same for every program; a wall clock set
// back does not take it back. A file that is damaged, too large or of another
// format is replaced by a module just reset, said once; a state that cannot
// be saved (a full disk) stays in this program's memory, said once; a folder
// that cannot be used leaves this program a module of its own, also said.
std::unique_ptr<ChipStore> make_shared_chip_store(SharedChipStoreOptions options);

}  // namespace qlm
