#include "line_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "descriptor_output.h"
#include "tool_exit.h"

namespace qlm::tool {

namespace {

// A regular file that took `written` bytes of a write before it failed (a full
// disk) is cut back to where the write began, so that it ends with the last
// whole write; unless something else has written to it since.
void cut_back(int fd, std::size_t written) {
  struct stat st;
  if (written == 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  if (end < 0 || end != st.st_size || static_cast<std::size_t>(end) < written) return;
  const off_t start = end - static_cast<off_t>(written);
  if (::ftruncate(fd, start) == 0) ::lseek(fd, start, SEEK_SET);
}

}  // namespace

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
    cut_back(fd_, written);
    err_ << kProgram << ": cannot write standard output: " << std::strerror(err) << std::endl;
    return;
  }
}

}  // namespace qlm::tool
