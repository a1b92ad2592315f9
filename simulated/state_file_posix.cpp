// The shared simulated module's file on POSIX systems: an flock(2) on the
// state file itself (one lock per open file, so two modules of one program
// take turns too), the content rewritten in place under the lock (a rename
// would leave the other programs locking the old file).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "state_file.h"

namespace qlm::simulated {

namespace {

std::string errno_text(int error) { return std::strerror(error); }

// A folder of ours that nobody else may enter: made if missing, refused if it
// is a link, another user's, or open to others (a planted folder in /tmp
// would let another user read and change the module).
bool private_directory(const std::filesystem::path& dir, std::string& error) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot make " + dir.string() + ": " + errno_text(errno);
    return false;
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    error = "cannot use " + dir.string() + ": " + errno_text(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    error = dir.string() + " is not a private folder of this user (owner " +
            std::to_string(st.st_uid) + ", mode " + std::to_string(st.st_mode & 0777) +
            "); remove it or set XDG_RUNTIME_DIR";
    return false;
  }
  return true;
}

}  // namespace

std::string_view state_directory_description() {
  return "$XDG_RUNTIME_DIR/qlm6610, or qlm6610-UID in $TMPDIR or /tmp when XDG_RUNTIME_DIR is not set";
}

std::optional<std::filesystem::path> state_directory(std::string& error) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::filesystem::path dir;
  if (runtime && runtime[0] == '/') {
    // The login's runtime folder is the system's to make; one that is named
    // but missing (a test's own, say) is made private here.
    if (::mkdir(runtime, 0700) != 0 && errno != EEXIST) {
      error = std::string("cannot make XDG_RUNTIME_DIR ") + runtime + ": " + errno_text(errno);
      return std::nullopt;
    }
    dir = std::filesystem::path(runtime) / "qlm6610";
  } else {
    const char* tmp = std::getenv("TMPDIR");
    dir = std::filesystem::path(tmp && tmp[0] == '/' ? tmp : "/tmp") /
          ("qlm6610-" + std::to_string(::geteuid()));
  }
  if (!private_directory(dir, error)) return std::nullopt;
  return dir;
}

std::unique_ptr<StateFile> StateFile::open(const std::filesystem::path& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = "cannot open " + path.string() + ": " + errno_text(errno);
    return nullptr;
  }
  return std::unique_ptr<StateFile>(new StateFile(fd, path));
}

StateFile::~StateFile() { ::close(fd_); }

StateFile::Lock::Lock(int fd) : fd_(fd) {
  while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

StateFile::Lock::~Lock() { ::flock(fd_, LOCK_UN); }

std::string StateFile::read() const {
  std::string text;
  char buffer[4096];
  off_t offset = 0;
  for (;;) {
    const ssize_t n = ::pread(fd_, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    offset += n;
    // A regular file reads short only at its end, and no writer can move
    // that end while we hold the lock: one call per transfer, not two.
    if (static_cast<std::size_t>(n) < sizeof buffer) break;
  }
  return text;
}

bool StateFile::replace(std::string_view text) const {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return ::ftruncate(fd_, static_cast<off_t>(text.size())) == 0;
}

}  // namespace qlm::simulated
