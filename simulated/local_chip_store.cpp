#include "chip_store.h"

namespace qlm {

// The module's time is the clock's reading itself (ms since some start), as
// long as the clock runs with it.
LocalChipStore::LocalChipStore(uint64_t seed, std::function<uint64_t()> clock_ms)
    : clock_ms_(std::move(clock_ms)), start_(std::chrono::steady_clock::now()), chip_(seed, wall_ms()), clock_(0) {}

int64_t LocalChipStore::wall_ms() const {
  if (clock_ms_) return static_cast<int64_t>(clock_ms_());
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start_)
      .count();
}

void LocalChipStore::with_module(const std::function<void(ModuleState&)>& use) {
  const int64_t wall = wall_ms();
  ModuleState state{chip_, clock_, wall, clock_.now(wall)};
  use(state);
}

}  // namespace qlm
