/*
 * Opens an IPv4 TCP connection to loopback and moves raw bytes over it. A failed bind or connect
 * leaves fd_ at -1, which callers see through connected(). Reading to the end sets peer_closed_,
 * which closed_within reports and which makes later reads return empty at once.
 */
#include "raw_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace qlm::test {

RawConnection::RawConnection(int port) : RawConnection(port, nullptr) {}

RawConnection::RawConnection(int port, const char* source) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (source) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      close(fd_);
      fd_ = -1;
      return;
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) close(fd_);
}

bool RawConnection::send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // May take only part of the bytes, hence the loop; MSG_NOSIGNAL turns a closed peer into an
    // error instead of a SIGPIPE.
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::string RawConnection::receive_until_closed(std::chrono::milliseconds timeout) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!peer_closed_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // At least one look, so that a timeout of 0 asks "closed by now?".
    pollfd p{fd_, POLLIN, 0};
    // poll waits forever on a negative timeout, so an overrun deadline counts as 0.
    if (poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count()))) <= 0) break;
    char buffer[65536];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    // 0 is an orderly close; an error such as a reset counts as closed too.
    if (n <= 0) {
      peer_closed_ = true;
      break;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

bool RawConnection::closed_within(std::chrono::milliseconds timeout) {
  receive_until_closed(timeout);
  return peer_closed_;
}

int status_of(const std::string& response) {
  if (response.rfind("HTTP/1.", 0) != 0 || response.size() < 12) return 0;
  // In "HTTP/1.1 200" the code starts after nine characters, and twelve are needed to hold its
  // three digits.
  return std::atoi(response.c_str() + 9);
}

}  // namespace qlm::test
