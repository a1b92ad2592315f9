#include "standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace qlm {

bool prepare_standard_descriptors() {
  bool all_open = true;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Lower descriptors are open by now, so open() normally returns `fd` itself.
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd < 0) {
      all_open = false;
      continue;
    }
    if (null_fd != fd) {
      ::dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
  return all_open;
}

}  // namespace qlm
