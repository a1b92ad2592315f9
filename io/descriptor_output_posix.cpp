/*
 * Wrappers over POSIX descriptor calls that leave errno as the failed read or write set it, so the
 * caller can tell a full pipe from a real error.
 */
#include "descriptor_output.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qlm {

long long write_descriptor(int fd, const char* data, std::size_t size) {
  return ::write(fd, data, size);
}

long long read_descriptor(int fd, char* data, std::size_t size) { return ::read(fd, data, size); }

void wait_readable(int fd, int timeout_ms) {
  pollfd ready{fd, POLLIN, 0};
  ::poll(&ready, 1, timeout_ms);
}

void wait_writable(int fd, int timeout_ms) {
  pollfd ready{fd, POLLOUT, 0};
  ::poll(&ready, 1, timeout_ms);
}

bool truncate_descriptor(int fd, std::int64_t length) {
  return ::ftruncate(fd, static_cast<off_t>(length)) == 0;
}

void cut_back_failed_write(int fd, std::size_t written) {
  struct stat st;
  if (written == 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  // Cuts only when the offset is the file's end: 30 bytes written up to 100 of 100 leave 70.
  if (end < 0 || end != st.st_size || static_cast<std::size_t>(end) < written) return;
  const off_t start = end - static_cast<off_t>(written);
  if (::ftruncate(fd, start) == 0) ::lseek(fd, start, SEEK_SET);
}

// On Linux the descriptor is gone even after EINTR; closing again could hit a reused number.
bool close_descriptor(int fd) { return ::close(fd) == 0 || errno == EINTR; }

std::thread start_signal_free_thread(std::function<void()> body) {
  // A new thread inherits its creator's mask, so signals are blocked before it starts.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::thread thread(std::move(body));
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
}

}  // namespace qlm
