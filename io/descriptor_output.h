#pragma once
// The system calls under the outputs (the trace's OutputFile, the tool's
// standard output), with one meaning on every system: errors are errno
// values, and a reader that has gone away is EPIPE whatever the system calls
// it (on Windows ERROR_NO_DATA or ERROR_BROKEN_PIPE).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

namespace qlm {

// Bytes written (maybe fewer than `size`), or -1 with errno set: EINTR, EAGAIN
// (a non-blocking descriptor is full), EPIPE, or the write's own error.
long long write_descriptor(int fd, const char* data, std::size_t size);

// Waits at most `timeout_ms` (-1: for ever) for room on `fd`.
void wait_writable(int fd, int timeout_ms);

// Cuts the regular file on `fd` to `length` bytes. False with errno set.
bool truncate_descriptor(int fd, std::int64_t length);

// A regular file on `fd` that took `written` bytes of a write before it
// failed (a full disk) is cut back to where that write began, so that it ends
// with the last whole write; unless something else has written to it since
// (the file's end is not where this descriptor stands). Anything else on `fd`
// is left alone. Offsets are 64-bit on every system.
void cut_back_failed_write(int fd, std::size_t written);

// Closes `fd`. False with errno set when the system reports a late write error.
bool close_descriptor(int fd);

// Reading standard input the same way: bytes read, 0 at its end (on Windows
// also a pipe whose writer has gone), or -1 with errno set (EINTR, EAGAIN).
long long read_descriptor(int fd, char* data, std::size_t size);
// Waits at most `timeout_ms` (-1: for ever) for something to read on `fd`.
void wait_readable(int fd, int timeout_ms);

// A thread that takes none of the program's signals, so that a signal its
// writes raise stays with it while the write fails (EPIPE, EFBIG). Systems
// without signals start a plain thread.
std::thread start_signal_free_thread(std::function<void()> body);

}  // namespace qlm
