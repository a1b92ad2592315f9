#pragma once
// A program's wait between two cycles (watch's interval): it ends early when
// a termination signal comes or when the reader of the program's output has
// gone away, so that `watch --interval 60000 | head -1` ends with head, not a
// minute later.
#include <chrono>

namespace qlm {

enum class WaitEnd { kTime, kSignal, kReaderGone };

// `signal_fd` from watch_termination_signals(); `output_fd` the output whose
// reader is watched.
WaitEnd wait_for_termination(int signal_fd, int output_fd, std::chrono::steady_clock::time_point until);

}  // namespace qlm
