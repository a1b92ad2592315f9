/*
 * Sends log blocks straight to a POSIX descriptor. create opens and truncates the file and hands
 * the descriptor to the object, whose destructor closes it; write passes its failures to problem,
 * which lets only the first one through.
 */
#include "log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qlm {

bool written_through(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISREG(st.st_mode)) return true;
  return S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 &&
         (minor(st.st_rdev) == 3 || minor(st.st_rdev) == 7);
}

std::unique_ptr<LogFile> LogFile::create(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot create log file '" + path + "': " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<LogFile>(new LogFile(fd, path));
}

LogFile::~LogFile() { ::close(static_cast<int>(file_)); }

void LogFile::problem(const std::string& reason) {
  if (reported_) return;
  // Set even when no callback is installed, so the callback has to be in place before the first
  // write.
  reported_ = true;
  if (on_problem_) on_problem_("cannot write log file '" + path_ + "': " + reason);
}

void LogFile::write(std::string_view lines) {
  const int fd_ = static_cast<int>(file_);
  // Where this block starts, to take back a part of it (-1: not a seekable file).
  const off_t start = ::lseek(fd_, 0, SEEK_CUR);
  std::size_t done = 0;
  while (done < lines.size()) {
    const ssize_t n = ::write(fd_, lines.data() + done, lines.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so it is reported as a full disk.
      const int saved = n < 0 ? errno : ENOSPC;
      // If 100 of 300 bytes went out, the file is cut back to start. ftruncate leaves the offset
      // alone, so without the seek the next block would follow a gap of zeros.
      if (done > 0 && start >= 0 && ::ftruncate(fd_, start) == 0) ::lseek(fd_, start, SEEK_SET);
      problem(std::strerror(saved));
      return;
    }
    done += static_cast<std::size_t>(n);
  }
  // Writes to a file that was deleted succeed but reach nobody.
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0)
    problem("the file was removed");
}

}  // namespace qlm
