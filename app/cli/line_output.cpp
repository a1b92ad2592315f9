#include "line_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tool_exit.h"

namespace qlm::tool {

void LineOutput::write(std::string_view lines) {
  if (!usable()) return;
  while (!lines.empty()) {
    const ssize_t n = ::write(fd_, lines.data(), lines.size());
    if (n >= 0) {
      lines.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    const int err = errno;
    if (err == EINTR) continue;
    if (err == EAGAIN || err == EWOULDBLOCK) {
      // A descriptor inherited in non-blocking mode: wait until the reader
      // makes room, as a blocking write would.
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, -1);
      continue;
    }
    if (err == EPIPE) {
      reader_gone_ = true;
      return;
    }
    write_failed_ = true;
    err_ << kProgram << ": cannot write standard output: " << std::strerror(err) << std::endl;
    return;
  }
}

}  // namespace qlm::tool
