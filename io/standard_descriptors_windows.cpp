// Windows: a program started without a standard handle gets the NUL device
// there, and the three are put in binary mode, so that the C runtime writes
// "\n" as given instead of "\r\n" and the output is the same bytes as on Linux.
#include "standard_descriptors.h"

#include <fcntl.h>
#include <io.h>

namespace qlm {

bool prepare_standard_descriptors() {
  bool all_open = true;
  for (int fd = 0; fd <= 2; ++fd) {
    // -2: the C runtime has the descriptor but no handle stands behind it.
    const intptr_t handle = _get_osfhandle(fd);
    if (handle == -1 || handle == -2) {
      const int null_fd = _open("NUL", _O_RDWR | _O_BINARY);
      if (null_fd < 0) {
        all_open = false;
        continue;
      }
      if (null_fd != fd) {
        _dup2(null_fd, fd);
        _close(null_fd);
      }
    }
    _setmode(fd, _O_BINARY);
  }
  return all_open;
}

}  // namespace qlm
