#include "termination_wait.h"

#include <poll.h>

#include <cerrno>

namespace qlm {

// poll reports POLLERR on the write end of a pipe whose reader has gone.
WaitEnd wait_for_termination(int signal_fd, int output_fd, std::chrono::steady_clock::time_point until) {
  pollfd p[2] = {{signal_fd, POLLIN, 0}, {output_fd, 0, 0}};
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    const int r = ::poll(p, 2, left > 0 ? static_cast<int>(left) : 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return WaitEnd::kTime;
    if (p[0].revents & POLLIN) return WaitEnd::kSignal;
    if (p[1].revents & (POLLERR | POLLHUP)) return WaitEnd::kReaderGone;
    p[1].fd = -1;  // anything else said about the output: stop asking, wait on
  }
}

}  // namespace qlm
