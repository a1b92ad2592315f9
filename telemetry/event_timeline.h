#pragma once
// The newest rows of the event timeline, oldest first, with a count of the
// rows that had to go to keep the bound.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace qlm {

struct TimelineRow {
  std::chrono::system_clock::time_point time{};
  int port = 0;  // 1 to 4, 0 for the chip or the program
  std::string text;
  // One of the chip's own events (a port's state, class or fault changed, a
  // register written), marked on the charts; not the program's notes.
  bool marked = false;
};

class EventTimeline {
 public:
  static constexpr std::size_t kCapacity = 10000;

  explicit EventTimeline(std::size_t capacity = kCapacity) : capacity_(capacity ? capacity : 1) {}

  void add(std::chrono::system_clock::time_point time, int port, std::string text, bool marked = false);
  void clear();

  std::size_t size() const { return rows_.size(); }
  const TimelineRow& operator[](std::size_t i) const { return rows_[i]; }
  // Rows dropped as the oldest since the last clear.
  uint64_t dropped() const { return dropped_; }
  std::size_t capacity() const { return capacity_; }

 private:
  std::deque<TimelineRow> rows_;
  std::size_t capacity_;
  uint64_t dropped_ = 0;
};

}  // namespace qlm
