/*
 * Moves bytes between one socket and the HTTP library without blocking calls, and sleeps only in
 * wait_for, so each wait notices a stop within one slice. The caller waits for a first byte, which
 * may already fill the buffer, then calls begin_request before the library reads. That call sets
 * the deadline and clears the budget that read checks. The response deadline is left unset until
 * the first write.
 */
#include "bounded_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qlm {

namespace {

// How often a wait looks whether the server stops.
constexpr std::chrono::milliseconds kStopCheck{100};

void address_text(const sockaddr_storage& addr, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(addr);
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    port = ntohs(a.sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(addr);
    inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
    port = ntohs(a.sin6_port);
  }
  // An address of another family gives an empty ip and leaves port as the caller had it.
  ip = text;
}

}  // namespace

BoundedStream::BoundedStream(int socket, const HttpLimits& limits,
                             const std::atomic<bool>& stopping)
    : socket_(socket), limits_(limits), stopping_(stopping) {}

bool BoundedStream::wait_for(short events, Clock::time_point deadline) const {
  for (;;) {
    // Checked before polling, so a stop wins even over a socket that is ready.
    if (stopping_.load(std::memory_order_relaxed)) return false;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    const auto slice = std::min<Clock::duration>(deadline - now, kStopCheck);
    pollfd p{socket_, events, 0};
    // Rounded up because a remainder under a millisecond would become a timeout of 0, and the loop
    // would spin until the deadline. With 250 ms left the polls last about 100, 100 and 50 ms.
    const int timeout_ms =
        static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(slice).count());
    const int r = ::poll(&p, 1, timeout_ms);
    if (r > 0) return true;  // ready, or an error or hang-up the next call reports
    if (r < 0 && errno != EINTR) return false;
  }
}

BoundedStream::Received BoundedStream::receive() {
  for (;;) {
    // Fills the buffer from its start, so it may be called only when no unread bytes are left.
    const ssize_t n = ::recv(socket_, buffer_, sizeof buffer_, MSG_DONTWAIT);
    if (n > 0) {
      begin_ = 0;
      end_ = static_cast<std::size_t>(n);
      return Received::kData;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Received::kNothingYet;
    return Received::kClosed;  // by the peer, or an error
  }
}

bool BoundedStream::wait_for_request(std::chrono::milliseconds wait) {
  if (begin_ < end_) return true;  // a pipelined request is already here
  const auto deadline = Clock::now() + wait;
  // A poll can wake with nothing to read; the loop then waits on against the same deadline.
  for (;;) {
    if (!wait_for(POLLIN, deadline)) return false;
    const Received r = receive();
    if (r != Received::kNothingYet) return r == Received::kData;
  }
}

void BoundedStream::begin_request() {
  // Bytes already buffered stay there and count against the new budget once read hands them out.
  request_bytes_ = 0;
  over_budget_ = false;
  written_ = 0;
  request_deadline_ = Clock::now() + limits_.request_timeout;
  write_deadline_.reset();
}

bool BoundedStream::fill() {
  for (;;) {
    const Received r = receive();
    if (r != Received::kNothingYet) return r == Received::kData;
    // The read timeout starts afresh at each wait but the request deadline does not, so a client
    // sending single bytes just in time is still cut off.
    if (!wait_for(POLLIN, std::min(request_deadline_, Clock::now() + limits_.read_timeout)))
      return false;
  }
}

bool BoundedStream::is_readable() const {
  if (begin_ < end_) return true;
  return wait_for(POLLIN, std::min(request_deadline_, Clock::now() + limits_.read_timeout));
}

bool BoundedStream::is_writable() const {
  const auto deadline = write_deadline_ ? *write_deadline_ : Clock::now() + limits_.write_timeout;
  return wait_for(POLLOUT, deadline);
}

ssize_t BoundedStream::read(char* ptr, size_t size) {
  if (request_bytes_ >= limits_.max_request_bytes) {
    over_budget_ = true;
    return -1;
  }
  if (begin_ == end_ && !fill()) return -1;
  // With 100 bytes of budget left and 4096 buffered, a read of 1000 returns 100; the next call
  // finds the budget spent, sets over_budget_ and fails.
  const std::size_t n = std::min({size, end_ - begin_, limits_.max_request_bytes - request_bytes_});
  std::memcpy(ptr, buffer_ + begin_, n);
  begin_ += n;
  request_bytes_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t BoundedStream::write(const char* ptr, size_t size) {
  // One deadline covers all the writes of a response, however many pieces it is sent in.
  if (!write_deadline_) write_deadline_ = Clock::now() + limits_.write_timeout;
  std::size_t sent = 0;
  while (sent < size) {
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which
    // by default ends the process.
    const ssize_t n = ::send(socket_, ptr + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_for(POLLOUT, *write_deadline_)) return -1;
      continue;
    }
    return -1;
  }
  // Only complete writes are counted; the part sent before a failure is not.
  written_ += size;
  return static_cast<ssize_t>(size);
}

void BoundedStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    address_text(addr, ip, port);
}

void BoundedStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    address_text(addr, ip, port);
}

}  // namespace qlm
