/*
 * Keeps a chip in memory and hands it to the caller with the current time, without any locking.
 */
#include "chip_store.h"

namespace qlm {

// Calls now_ms() while constructing, so clock_ms_ and start_ must stay declared before chip_.
LocalChipStore::LocalChipStore(uint64_t seed, std::function<uint64_t()> clock_ms)
    : clock_ms_(std::move(clock_ms)), start_(std::chrono::steady_clock::now()), chip_(seed, now_ms()) {}

int64_t LocalChipStore::now_ms() const {
  if (clock_ms_) return static_cast<int64_t>(clock_ms_());
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start_)
      .count();
}

void LocalChipStore::with_chip(const std::function<void(SimulatedChip&, int64_t)>& use) {
  use(chip_, now_ms());
}

}  // namespace qlm
