/*
 * Appends rows to a bounded queue; once it is full, each add drops the oldest row and counts it.
 */
#include "event_timeline.h"

namespace qlm {

void EventTimeline::add(std::chrono::system_clock::time_point time, int port, std::string text, bool marked) {
  if (rows_.size() >= capacity_) {
    rows_.pop_front();
    ++dropped_;
  }
  rows_.push_back({time, port, std::move(text), marked});
}

void EventTimeline::clear() {
  rows_.clear();
  dropped_ = 0;
}

}  // namespace qlm
