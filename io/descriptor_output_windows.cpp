// Windows: descriptors are the C runtime's over the system's handles. Writes
// go straight to WriteFile, so that the bytes written are the bytes given
// (no text-mode line ends) and a reader that has gone away is known by the
// system's own codes.
#include "descriptor_output.h"

#include <windows.h>

#include <io.h>
#include <sys/stat.h>

#include <cerrno>

namespace qlm {

namespace {

int errno_of(DWORD code) {
  switch (code) {
    case ERROR_NO_DATA:        // the pipe is being closed by its reader
    case ERROR_BROKEN_PIPE:    // the reader has closed it
    case ERROR_PIPE_NOT_CONNECTED:
      return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    default:
      return EIO;
  }
}

// The system's handle under `fd`, or nullptr with errno EBADF.
HANDLE handle_of(int fd) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle != INVALID_HANDLE_VALUE) return handle;
  errno = EBADF;
  return nullptr;
}

// ReadFile and WriteFile take at most 4 GiB - 1 at once; a longer call is
// made a partial one of 1 GiB.
DWORD chunk_of(std::size_t size) { return size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size); }

}  // namespace

long long write_descriptor(int fd, const char* data, std::size_t size) {
  const HANDLE handle = handle_of(fd);
  if (!handle) return -1;
  DWORD written = 0;
  if (!WriteFile(handle, data, chunk_of(size), &written, nullptr)) {
    errno = errno_of(GetLastError());
    return -1;
  }
  return written;
}

long long read_descriptor(int fd, char* data, std::size_t size) {
  const HANDLE handle = handle_of(fd);
  if (!handle) return -1;
  DWORD got = 0;
  if (!ReadFile(handle, data, chunk_of(size), &got, nullptr)) {
    const DWORD code = GetLastError();
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;  // the writer is done
    errno = errno_of(code);
    return -1;
  }
  return got;
}

void wait_readable(int, int timeout_ms) { Sleep(timeout_ms < 0 ? 0 : static_cast<DWORD>(timeout_ms)); }

// Windows' pipes and files block until the bytes are taken: there is never a
// full non-blocking descriptor to wait for.
void wait_writable(int, int timeout_ms) { Sleep(timeout_ms < 0 ? 0 : static_cast<DWORD>(timeout_ms)); }

bool truncate_descriptor(int fd, std::int64_t length) {
  const int error = _chsize_s(fd, length);
  if (error != 0) errno = error;
  return error == 0;
}

// The C runtime's off_t is 32 bits here: its 64-bit calls, or a file past
// 2 GiB would never be cut back.
void cut_back_failed_write(int fd, std::size_t written) {
  struct _stati64 st;
  if (written == 0 || _fstati64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return;
  const long long end = _lseeki64(fd, 0, SEEK_CUR);
  if (end < 0 || end != st.st_size || static_cast<unsigned long long>(end) < written) return;
  const long long start = end - static_cast<long long>(written);
  if (_chsize_s(fd, start) == 0) _lseeki64(fd, start, SEEK_SET);
}

bool close_descriptor(int fd) { return _close(fd) == 0; }

std::thread start_signal_free_thread(std::function<void()> body) { return std::thread(std::move(body)); }

}  // namespace qlm
