#pragma once
// A plain TCP connection to the exporter on loopback, for requests that no
// HTTP client would send: garbage, halves, oversized heads.
#include <chrono>
#include <string>

namespace qlm::test {

class RawConnection {
 public:
  explicit RawConnection(int port);
  // From another loopback address (127.0.0.2, say): another client machine.
  RawConnection(int port, const char* source);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  // False when the peer has stopped taking bytes (closed, reset).
  bool send(const std::string& bytes);
  // Everything that arrives until the peer closes or `timeout` passes.
  std::string receive_until_closed(std::chrono::milliseconds timeout);
  // Whether the peer closed within `timeout` (anything it sent is dropped);
  // with 0, whether it has closed by now.
  bool closed_within(std::chrono::milliseconds timeout);

 private:
  int fd_ = -1;
  bool peer_closed_ = false;
};

// The status code of the first response in `response`, 0 for none.
int status_of(const std::string& response);

}  // namespace qlm::test
