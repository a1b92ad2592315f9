#include "line_output.h"

#include <cerrno>
#include <cstring>

#include "descriptor_output.h"
#include "tool_exit.h"

namespace qlm::tool {

void LineOutput::write(std::string_view lines) {
  if (!usable()) return;
  std::size_t written = 0;
  while (!lines.empty()) {
    const long long n = write_descriptor(fd_, lines.data(), lines.size());
    if (n >= 0) {
      lines.remove_prefix(static_cast<std::size_t>(n));
      written += static_cast<std::size_t>(n);
      continue;
    }
    const int err = errno;
    if (err == EINTR) continue;
    if (err == EAGAIN || err == EWOULDBLOCK) {
      // A descriptor inherited in non-blocking mode: wait until the reader
      // makes room, as a blocking write would.
      wait_writable(fd_, -1);
      continue;
    }
    if (err == EPIPE) {
      reader_gone_ = true;
      return;
    }
    write_failed_ = true;
    cut_back_failed_write(fd_, written);
    err_ << kProgram << ": cannot write standard output: " << std::strerror(err) << std::endl;
    return;
  }
}

}  // namespace qlm::tool
