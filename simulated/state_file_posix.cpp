// The shared simulated module's files on POSIX systems: an flock(2) on the
// lock file (one lock per open file, so two modules of one program take turns
// too), the state replaced by rename(2) of a file written beside it.
//
// No fsync: a program that dies leaves what it wrote to the kernel, which is
// all a kill asks; the folder is a runtime one, gone with the login or the
// boot that a crash ends, and a state found damaged starts from reset, said.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "state_file.h"

namespace qlm::simulated {

namespace {

std::string errno_text(int error) { return std::strerror(error); }

std::string octal_mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  // Closed now, for its result: some file systems say a write failed only here.
  bool close() {
    const int result = ::close(fd);
    fd = -1;
    return result == 0;
  }
  int release() {
    const int kept = fd;
    fd = -1;
    return kept;
  }
};

unsigned long long nanoseconds(const timespec& t) {
  return static_cast<unsigned long long>(t.tv_sec) * 1'000'000'000ull +
         static_cast<unsigned long long>(t.tv_nsec);
}

// Whether `st` is the file `seen` was taken from, as it was then.
template <typename Seen>
bool same_file(const Seen& seen, const struct stat& st) {
  return seen.volume == st.st_dev && seen.index == st.st_ino &&
         seen.size == static_cast<unsigned long long>(st.st_size) && seen.modified == nanoseconds(st.st_mtim);
}

}  // namespace

// A planted folder in /tmp would let another user read and change the module.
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
    error = dir.string() + " is not a private folder of this user (" +
            (S_ISDIR(st.st_mode) ? "" : S_ISLNK(st.st_mode) ? "a link, " : "not a folder, ") +
            "owner " + std::to_string(st.st_uid) + ", mode " + octal_mode(st.st_mode) +
            "); remove it or set XDG_RUNTIME_DIR";
    return false;
  }
  return true;
}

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
  const std::string lock_path = path.string() + ".lock";
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = "cannot open " + lock_path + ": " + errno_text(errno);
    return nullptr;
  }
  return std::unique_ptr<StateFile>(new StateFile(fd, path));
}

StateFile::~StateFile() {
  forget_seen();
  ::close(fd_of(lock_handle_));
}

void StateFile::forget_seen() const {
  if (seen_.handle >= 0) ::close(fd_of(seen_.handle));
  seen_ = {};
}

// The file is only ever replaced, never written in place (by the programs;
// a hand that edits it changes its time or size): the same file, held open
// by us so that its identity cannot pass to another, holds the same text.
bool StateFile::unchanged() const {
  struct stat st {};
  return seen_.handle >= 0 && ::stat(path_.c_str(), &st) == 0 && same_file(seen_, st);
}

std::filesystem::path StateFile::temporary_path() const { return path_.string() + ".new"; }

StateFile::Lock::Lock(const StateFile& file) : file_(file) {
  while (::flock(fd_of(file_.lock_handle_), LOCK_EX) != 0 && errno == EINTR) {
  }
}

StateFile::Lock::~Lock() { ::flock(fd_of(file_.lock_handle_), LOCK_UN); }

StateText StateFile::read(std::size_t limit) const {
  StateText result;
  forget_seen();
  Descriptor file{::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
  if (file.fd < 0) {
    if (errno == ENOENT) return result;
    result.kind = StateText::Kind::kUnreadable;
    result.error = errno_text(errno);
    return result;
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    result.kind = StateText::Kind::kUnreadable;
    result.error = "not a file";
    return result;
  }
  if (static_cast<unsigned long long>(st.st_size) > limit) {
    result.kind = StateText::Kind::kTooLarge;
    result.error = std::to_string(st.st_size) + " bytes, more than a state's " +
                   std::to_string(limit);
    return result;
  }
  // Nobody replaces the file while we hold the lock, and a replaced file
  // never changes: its size is its end. One byte more shows it is no longer.
  result.text.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t done = 0;
  while (done < result.text.size()) {
    const ssize_t n = ::read(file.fd, result.text.data() + done, result.text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.kind = StateText::Kind::kUnreadable;
      result.error = errno_text(errno);
      result.text.clear();
      return result;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done > limit) {
    result.kind = StateText::Kind::kTooLarge;
    result.error = "more than a state's " + std::to_string(limit) + " bytes";
    result.text.clear();
    return result;
  }
  result.text.resize(done);
  result.kind = StateText::Kind::kText;
  forget_seen();
  seen_ = {file.release(), st.st_dev, st.st_ino, static_cast<unsigned long long>(st.st_size),
           nanoseconds(st.st_mtim)};
  return result;
}

bool StateFile::replace(std::string_view text, std::string& error) const {
  const std::filesystem::path temporary = temporary_path();
  // A file left by a program killed while writing it is ours to overwrite.
  Descriptor file{
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600)};
  if (file.fd < 0) {
    error = "cannot make " + temporary.string() + ": " + errno_text(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(file.fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = "cannot write " + temporary.string() + ": " + errno_text(n < 0 ? errno : ENOSPC);
      ::unlink(temporary.c_str());
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  if (!file.close()) {
    error = "cannot write " + temporary.string() + ": " + errno_text(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  if (::rename(temporary.c_str(), path_.c_str()) != 0) {
    error = "cannot replace " + path_.string() + ": " + errno_text(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  // Kept open as the file last written; if that fails, the next look reads it.
  forget_seen();
  Descriptor written{::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
  struct stat st {};
  if (written.fd >= 0 && ::fstat(written.fd, &st) == 0 &&
      static_cast<std::size_t>(st.st_size) == text.size())
    seen_ = {written.release(), st.st_dev, st.st_ino, static_cast<unsigned long long>(st.st_size),
             nanoseconds(st.st_mtim)};
  return true;
}

}  // namespace qlm::simulated
