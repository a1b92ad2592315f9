#pragma once
// A deadline for the whole head of each request, which the HTTP library does
// not keep: its idle timeout restarts at every byte, so a client that sends a
// header line a second holds its connection for as long as it likes. Each
// connection is watched from its start (and again after each answer, for the
// next request on it) until its head is complete; one still sending when the
// deadline passes is shut down, and the library then closes it as a
// connection its client ended.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace qlm {

class RequestHeadDeadline {
 public:
  explicit RequestHeadDeadline(std::chrono::milliseconds deadline);
  ~RequestHeadDeadline();  // stops watching; shuts nothing down
  RequestHeadDeadline(const RequestHeadDeadline&) = delete;
  RequestHeadDeadline& operator=(const RequestHeadDeadline&) = delete;

  // `connection` names one connection from `started` to `closed`; `socket` is
  // its descriptor, which must stay open until `closed` returns.
  void started(const void* connection, int socket);
  void head_complete(const void* connection);
  void answered(const void* connection);  // waiting for the next request's head
  void closed(const void* connection);

 private:
  using Clock = std::chrono::steady_clock;
  struct Watched {
    int socket;
    Clock::time_point until;  // max(): not waiting for a head
  };
  void watch();

  const std::chrono::milliseconds deadline_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::unordered_map<const void*, Watched> connections_;
  std::thread watcher_;
};

}  // namespace qlm
