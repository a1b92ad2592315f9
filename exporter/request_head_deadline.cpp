#include "request_head_deadline.h"

#include <sys/socket.h>

#include <algorithm>

namespace qlm {

RequestHeadDeadline::RequestHeadDeadline(std::chrono::milliseconds deadline)
    : deadline_(deadline), watcher_([this] { watch(); }) {}

RequestHeadDeadline::~RequestHeadDeadline() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  watcher_.join();
}

void RequestHeadDeadline::started(const void* connection, int socket) {
  const std::lock_guard<std::mutex> lock(mutex_);
  connections_[connection] = {socket, Clock::now() + deadline_};
}

void RequestHeadDeadline::head_complete(const void* connection) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (const auto it = connections_.find(connection); it != connections_.end())
    it->second.until = Clock::time_point::max();
}

void RequestHeadDeadline::answered(const void* connection) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (const auto it = connections_.find(connection); it != connections_.end())
    it->second.until = Clock::now() + deadline_;
}

void RequestHeadDeadline::closed(const void* connection) {
  const std::lock_guard<std::mutex> lock(mutex_);
  connections_.erase(connection);
}

// A look every quarter of the deadline (at most every 250 ms): a head is
// cut at most that much after its time.
void RequestHeadDeadline::watch() {
  const auto period = std::min<std::chrono::milliseconds>(deadline_ / 4, std::chrono::milliseconds(250));
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, period, [this] { return stopping_; })) {
    const Clock::time_point now = Clock::now();
    for (auto& [connection, watched] : connections_)
      if (watched.until <= now) {
        // The descriptor stays the library's: it is closed after `closed`,
        // which waits for this lock.
        ::shutdown(watched.socket, SHUT_RDWR);
        watched.until = Clock::time_point::max();
      }
  }
}

}  // namespace qlm
