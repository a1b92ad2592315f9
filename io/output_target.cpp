#include "output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "same_file.h"

namespace qlm {
namespace {

// O_TRUNC is left out on purpose: a file is emptied only after the opened descriptor proves to be
// the file that was looked at.
constexpr int kOpenFlags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

// Character devices of the "mem" driver: 1:3 is /dev/null, 1:7 is /dev/full.
bool is_sink(dev_t device) {
  return major(device) == 1 && (minor(device) == 3 || minor(device) == 7);
}

// Unix98 pseudo-terminal slaves use majors 136 to 143; 5:0 is /dev/tty.
bool is_terminal_number(dev_t device) {
  return (major(device) >= 136 && major(device) <= 143) ||
         (major(device) == 5 && minor(device) == 0);
}

// The terminal the program runs on, whatever driver it has (a serial login).
bool is_standard_terminal(dev_t device) {
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat st;
    // The isatty test matters when a standard descriptor is some other character device: matching
    // its number alone would let that device pass as a terminal.
    if (::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device && ::isatty(fd))
      return true;
  }
  return false;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return is_same_file(a, b) && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

enum class Step { kDone, kRefused, kRetry };

Step refuse(std::string& error, const std::string& why) {
  error = why;
  return Step::kRefused;
}

Step refuse_errno(std::string& error) { return refuse(error, std::strerror(errno)); }

// Opens what `before` describes and checks that it is still that file.
Step open_existing(const std::string& path, const struct stat& before, int flags,
                   OutputTarget& target, std::string& error) {
  const int fd = ::open(path.c_str(), flags);
  // Deleted since the look: the next attempt finds nothing there and creates it.
  if (fd < 0 && errno == ENOENT) return Step::kRetry;
  // Non-blocking, an open of a FIFO for writing fails with ENXIO instead of
  // waiting for a reader that may never come.
  if (fd < 0 && errno == ENXIO && S_ISFIFO(before.st_mode))
    return refuse(error, "no program is reading from this pipe");
  if (fd < 0) return refuse_errno(error);
  struct stat after;
  // An inode number can be reused after a delete, so the type is compared too, and for a character
  // device also its number.
  if (::fstat(fd, &after) != 0 || !same_file(before, after) ||
      (S_ISCHR(before.st_mode) && before.st_rdev != after.st_rdev)) {
    ::close(fd);
    return Step::kRetry;
  }
  target.fd = fd;
  return Step::kDone;
}

Step create_regular(const std::string& path, OutputTarget& target, std::string& error) {
  // O_EXCL fails on whatever appeared since the look, and on a symbolic link even if it dangles,
  // so EEXIST has to be sorted out below.
  int fd = ::open(path.c_str(), kOpenFlags | O_CREAT | O_EXCL, 0666);
  if (fd < 0 && errno == EEXIST) {
    struct stat link;
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return Step::kRetry;
    // A dangling symbolic link: create what it points to.
    fd = ::open(path.c_str(), kOpenFlags | O_CREAT, 0666);
    struct stat st;
    // Without O_EXCL this open also takes something that has just appeared at the link's target,
    // so the type is checked again.
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd);
      return Step::kRetry;
    }
  }
  if (fd < 0) return refuse_errno(error);
  target = {fd, OutputKind::kRegularFile, false};
  return Step::kDone;
}

Step open_once(const std::string& path, OutputTarget& target, std::string& error) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    return errno == ENOENT ? create_regular(path, target, error) : refuse_errno(error);

  if (S_ISREG(st.st_mode)) {
    target.kind = OutputKind::kRegularFile;
    target.appends = is_standard_stream_file(st);
    const Step step =
        open_existing(path, st, kOpenFlags | (target.appends ? O_APPEND : 0), target, error);
    if (step == Step::kDone && !target.appends && ::ftruncate(target.fd, 0) != 0) {
      ::close(target.fd);
      target.fd = -1;
      return refuse_errno(error);
    }
    return step;
  }
  if (S_ISFIFO(st.st_mode)) {
    target.kind = OutputKind::kPipe;
    return open_existing(path, st, kOpenFlags, target, error);
  }
  if (S_ISCHR(st.st_mode) && is_sink(st.st_rdev)) {
    target.kind = OutputKind::kSink;
    return open_existing(path, st, kOpenFlags, target, error);
  }
  if (S_ISCHR(st.st_mode) && (is_terminal_number(st.st_rdev) || is_standard_terminal(st.st_rdev))) {
    target.kind = OutputKind::kTerminal;
    const Step step = open_existing(path, st, kOpenFlags, target, error);
    if (step == Step::kDone && !::isatty(target.fd)) {
      ::close(target.fd);
      target.fd = -1;
      return refuse(error, "it is a device, not a file, pipe or terminal");
    }
    return step;
  }
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
    return refuse(error, "it is a device, not a file, pipe or terminal");
  if (S_ISDIR(st.st_mode)) return refuse(error, std::strerror(EISDIR));
  if (S_ISSOCK(st.st_mode)) return refuse(error, "it is a socket, not a file, pipe or terminal");
  return refuse(error, "it is not a file, pipe or terminal");
}

}  // namespace

OutputTarget open_output_target(const std::string& path, std::string& error) {
  // A path that changes type between the look and the open is looked at again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Made anew for each attempt, so that no kind or appends flag carries over from an abandoned
    // one.
    OutputTarget target;
    switch (open_once(path, target, error)) {
      case Step::kDone:
        return target;
      case Step::kRefused:
        return {};
      case Step::kRetry:
        break;
    }
  }
  error = "it kept changing while it was being opened";
  return {};
}

}  // namespace qlm
