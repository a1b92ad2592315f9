#pragma once
// One accepted connection as the HTTP library reads and writes it, with the
// bounds of HttpLimits: a byte budget per request, a deadline for each
// request's arrival and each response's departure, and prompt giving up when
// the server stops. The socket stays the caller's.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>

#include "http_limits.h"

namespace qlm {

class BoundedStream final : public httplib::Stream {
 public:
  BoundedStream(int socket, const HttpLimits& limits, const std::atomic<bool>& stopping);

  // Waits up to `wait` for the first byte of the next request; false when the
  // peer closed, went silent or the server stops.
  bool wait_for_request(std::chrono::milliseconds wait);
  // Starts a request's budget and deadlines.
  void begin_request();
  // The request needed more bytes than its budget.
  bool over_budget() const { return over_budget_; }
  // Bytes written since begin_request.
  std::size_t written() const { return written_; }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  int socket() const override { return socket_; }

 private:
  using Clock = std::chrono::steady_clock;
  // Polls for `events` until `deadline`, in short slices that notice a stop.
  bool wait_for(short events, Clock::time_point deadline) const;
  enum class Received { kData, kNothingYet, kClosed };
  Received receive();
  // Waits for more of the request, within its deadline.
  bool fill();

  int socket_;
  const HttpLimits& limits_;
  const std::atomic<bool>& stopping_;
  char buffer_[4096];
  std::size_t begin_ = 0, end_ = 0;  // unread bytes of buffer_
  std::size_t request_bytes_ = 0;
  bool over_budget_ = false;
  std::size_t written_ = 0;
  Clock::time_point request_deadline_{};
  std::optional<Clock::time_point> write_deadline_;
};

}  // namespace qlm
