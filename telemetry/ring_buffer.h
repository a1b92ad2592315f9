#pragma once
// A fixed number of the newest items: adding to a full buffer overwrites the
// oldest in place, so a long run costs the same per item as a short one and
// reuses the items' own storage (their strings keep their capacity).
#include <cstddef>
#include <vector>

namespace qlm {

template <typename T>
class RingBuffer {
 public:
  // The storage is reserved at once (untouched pages cost no memory), so no
  // push ever moves the items.
  explicit RingBuffer(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {
    items_.reserve(capacity_);
  }

  std::size_t capacity() const { return capacity_; }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  // The next push_slot() hands out the oldest item.
  bool full() const { return items_.size() == capacity_; }

  // Item `i`, 0 the oldest held.
  const T& operator[](std::size_t i) const { return items_[(head_ + i) % items_.size()]; }
  const T& back() const { return (*this)[items_.size() - 1]; }

  // The slot for a new newest item: when full, the oldest one's, its old
  // contents still there for the caller to overwrite.
  T& push_slot() {
    if (items_.size() < capacity_) return items_.emplace_back();
    T& slot = items_[head_];
    head_ = (head_ + 1) % capacity_;
    return slot;
  }

  void clear() {
    items_.clear();
    head_ = 0;
  }

 private:
  std::vector<T> items_;  // grows to `capacity_`, then rotates from `head_`
  std::size_t capacity_;
  std::size_t head_ = 0;
};

}  // namespace qlm
