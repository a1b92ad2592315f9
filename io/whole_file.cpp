#include "whole_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "output_target.h"
#include "same_file.h"

namespace qlm {
namespace {

// Symbolic links followed before giving up, as the kernel's own limit.
constexpr int kMaxLinks = 40;

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_in_folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool write_all(int fd, const std::string& text, std::string& error) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};  // a pipe's reader makes room
      ::poll(&ready, 1, -1);
    } else {
      error = std::strerror(n < 0 ? errno : EIO);
      return false;
    }
  }
  return true;
}

// A file written where it is: the room is made first (the blocks, the size
// limit), so that a full disk or "file too large" is found before the old
// text is touched; then the text from the start, and the file cut to it.
bool write_in_place(int fd, const std::string& text, std::string& error) {
  const auto size = static_cast<off_t>(text.size());
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(size) > limit.rlim_cur) {
    error = std::strerror(EFBIG);
    return false;
  }
  // Not every file system can reserve (EOPNOTSUPP): the write then finds out.
  if (size > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS) {
    error = std::strerror(errno);
    return false;
  }
  if (::lseek(fd, 0, SEEK_SET) != 0 || ::fcntl(fd, F_SETFL, 0) != 0) {  // blocking, from the start
    error = std::strerror(errno);
    return false;
  }
  if (!write_all(fd, text, error)) return false;
  if (::ftruncate(fd, size) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

std::string end_of_links(const std::string& path, std::string& error) {
  std::string current = path;
  for (int followed = 0; followed <= kMaxLinks; ++followed) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    char text[PATH_MAX];
    const ssize_t n = ::readlink(current.c_str(), text, sizeof text - 1);
    if (n < 0) {
      error = std::strerror(errno);
      return current;
    }
    const std::string target(text, static_cast<std::size_t>(n));
    current = target.starts_with('/') ? target : folder_of(current) + "/" + target;
  }
  error = std::strerror(ELOOP);
  return current;
}

std::unique_ptr<WholeFile> WholeFile::prepare(const std::string& path, std::string& error) {
  std::unique_ptr<WholeFile> file(new WholeFile);
  error.clear();
  struct stat st;
  bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) {
    error = std::strerror(errno);
    return nullptr;
  }
  if (exists && S_ISDIR(st.st_mode)) {
    error = std::strerror(EISDIR);
    return nullptr;
  }
  if (exists && !(S_ISREG(st.st_mode) && !is_standard_stream_file(st))) {
    // A pipe, a terminal, a sink or standard output: the text goes straight in.
    const OutputTarget straight = open_output_target(path, error);
    if (straight.fd < 0) return nullptr;
    file->fd_ = straight.fd;
    return file;
  }
  // A regular file, or nothing yet: what the links end at is replaced.
  const std::string target = end_of_links(path, error);
  if (!error.empty()) return nullptr;
  exists = ::stat(target.c_str(), &st) == 0;

  // The file is replaced only where a plain write may go: one that its user
  // could not write (read-only, another user's) is refused as the shell's
  // `>` refuses it, whatever the folder allows. Opened without truncating:
  // nothing changes yet.
  int existing = -1;
  if (exists) {
    existing = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (existing < 0) {
      error = std::strerror(errno);
      return nullptr;
    }
  }
  const auto in_place = [&] {
    file->fd_ = existing;
    file->in_place_ = true;
    return std::move(file);
  };
  // A file with other names (hard links) is one file: written in place, so
  // that every name sees the snapshot, as through a plain write.
  if (exists && st.st_nlink > 1) return in_place();

  // Beside the target, so that the rename stays on one file system; a name
  // with a random part, created exclusively: nothing existing is touched.
  std::string part = folder_of(target) + "/." + name_in_folder(target) + ".qlm6610-XXXXXX";
  const int fd = ::mkostemp(part.data(), O_CLOEXEC);
  if (fd < 0 && exists && errno == EACCES) return in_place();  // a folder closed to us
  if (fd < 0) {
    error = std::strerror(errno);
    if (existing >= 0) ::close(existing);
    return nullptr;
  }
  // The replaced file keeps its owner, group and mode; mkostemp makes it
  // ours and private. Where the owner cannot be kept (not root), the file is
  // written in place instead. A new file gets what the umask leaves, as any
  // other created file. The mode after the owner: a change of owner clears
  // the set-user-ID bit.
  mode_t mode = 0;
  if (exists) {
    struct stat made;
    if (::fstat(fd, &made) == 0 && (made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
        ::fchown(fd, st.st_uid, st.st_gid) != 0) {
      ::close(fd);
      ::unlink(part.c_str());
      return in_place();
    }
    ::close(existing);
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  [[maybe_unused]] const int ignored = ::fchmod(fd, mode);
  file->fd_ = fd;
  file->part_ = part;
  file->target_ = target;
  return file;
}

WholeFile::~WholeFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!part_.empty()) ::unlink(part_.c_str());
}

bool WholeFile::write(const std::string& text, std::string& error) {
  if (fd_ < 0) {
    error = "written already";
    return false;
  }
  bool good = in_place_ ? write_in_place(fd_, text, error) : write_all(fd_, text, error);
  // On disk before it takes the old file's place: a crash leaves one or the other.
  if (good && (in_place_ || !part_.empty()) && ::fsync(fd_) != 0) {
    error = std::strerror(errno);
    good = false;
  }
  if (::close(fd_) != 0 && good) {
    error = std::strerror(errno);
    good = false;
  }
  fd_ = -1;
  if (!good || part_.empty()) return good;
  if (::rename(part_.c_str(), target_.c_str()) != 0) {
    error = std::strerror(errno);
    return false;
  }
  part_.clear();
  return true;
}

}  // namespace qlm
