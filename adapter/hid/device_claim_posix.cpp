#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "device_claim.h"

namespace qlm::hid {

namespace {

// Open-file-description locks where the system has them: a lock belongs to
// the open file, so two claims inside one process exclude each other too.
#ifdef F_OFD_SETLK
constexpr int kSetLock = F_OFD_SETLK;
constexpr int kGetLock = F_OFD_GETLK;
#else
constexpr int kSetLock = F_SETLK;
constexpr int kGetLock = F_GETLK;
#endif

// A node such as /dev/hidraw3, or a plain file standing in for one; other
// paths (hidapi's on systems without device files) have nothing to lock.
bool is_lockable_file(const std::string& path) {
  struct stat st {};
  return !path.empty() && path[0] == '/' && ::stat(path.c_str(), &st) == 0 &&
         (S_ISCHR(st.st_mode) || S_ISREG(st.st_mode));
}

struct flock whole_file(short type) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = 0;
  l.l_len = 0;
  return l;
}

}  // namespace

DeviceClaim::Result DeviceClaim::claim(const std::string& path, std::string& error) {
  release();
  if (!is_lockable_file(path)) return Result::kClaimed;  // nothing to lock
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return Result::kFailed;
  }
  struct flock l = whole_file(F_WRLCK);
  if (::fcntl(fd, kSetLock, &l) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EAGAIN || err == EACCES) return Result::kHeldElsewhere;
    error = "cannot lock " + path + ": " + std::strerror(err);
    return Result::kFailed;
  }
  fd_ = fd;
  path_ = path;
  return Result::kClaimed;
}

void DeviceClaim::release() {
  if (fd_ >= 0) ::close(fd_);  // closing drops the lock
  fd_ = -1;
  path_.clear();
}

bool DeviceClaim::held_elsewhere(const std::string& path) {
  if (!is_lockable_file(path)) return false;
  // A read-only open suffices to ask; hidraw accepts it for any reader.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;  // the open explains later why it fails
  struct flock l = whole_file(F_WRLCK);
  const bool held = ::fcntl(fd, kGetLock, &l) == 0 && l.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

}  // namespace qlm::hid
