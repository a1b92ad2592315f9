#pragma once
// Where the event driver takes its decisions from: a seeded generator for the
// test suite, or the fuzzer's bytes.
#include <cstddef>
#include <cstdint>

namespace qlm::reliability {

class Choices {
 public:
  virtual ~Choices() = default;
  // A value in 0 .. n-1 (n >= 1).
  virtual int below(int n) = 0;
  // True once a byte source has nothing left; a seeded source never runs dry.
  virtual bool exhausted() const { return false; }
};

// splitmix64: the same sequence for a seed on every platform and library.
class SeededChoices final : public Choices {
 public:
  explicit SeededChoices(uint64_t seed) : state_(seed) {}
  int below(int n) override {
    state_ += 0x9E3779B97F4A7C15ull;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<int>(z % static_cast<uint64_t>(n));
  }

 private:
  uint64_t state_;
};

// One byte per decision (two when n exceeds 256); 0 once the bytes run out.
class ByteChoices final : public Choices {
 public:
  ByteChoices(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  int below(int n) override {
    uint32_t v = next();
    if (n > 256) v = v << 8 | next();
    return static_cast<int>(v % static_cast<uint32_t>(n));
  }
  bool exhausted() const override { return pos_ >= size_; }

 private:
  uint32_t next() { return pos_ < size_ ? data_[pos_++] : 0; }

  const uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace qlm::reliability
