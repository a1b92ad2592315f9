/*
 * Looks files up with stat or fstat and lets one device-and-inode comparison decide, for paths and
 * open descriptors alike.
 */
#include "same_file.h"

#include <sys/stat.h>
#include <unistd.h>

namespace qlm {

bool is_same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool same_existing_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // The order matters: `sa` and `sb` are unset until both calls succeed.
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && is_same_file(sa, sb);
}

bool is_standard_stream_file(const struct stat& file) {
  for (int fd = STDOUT_FILENO; fd <= STDERR_FILENO; ++fd) {
    struct stat st;
    // A closed descriptor fails fstat and is skipped; a terminal or pipe never matches.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && is_same_file(st, file))
      return true;
  }
  return false;
}

}  // namespace qlm
