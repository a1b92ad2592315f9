#pragma once
// The log rows of the cycles held, and the values the charts plot, kept
// small enough for a day of them. A row's texts repeat: the states (mode,
// function, status, class, fault ...) change rarely, and each measurement's
// texts (raw count and value) depend on one register pair, as does the
// chip's value of it the chart plots. So each row is cut into column groups,
// each group's CSV text (with its plotted value) is kept once in a pool of
// its own, and a cycle holds only the pools' numbers: 42 bytes in place of
// some 600 bytes of text and 48 of values. The rows come back byte for byte
// as the log wrote them. No Qt.
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "log_format.h"

namespace qlm {

// The columns after the time: first the port's states (address to
// port_fault), then the measurement groups of log_columns.h, each a range of
// columns whose texts come from one register pair, or a derived quantity's
// column (from two pairs: a group of its own).

// One cycle's four rows, as numbers in the store's pools.
struct StoredRows {
  // The cycle's states, all four ports; kVerbatim (0xFFFF): the rows are kept
  // as text, or nothing is held (never stored, or released).
  uint16_t states = 0xFFFF;
  // Each port's measurement groups.
  std::array<std::array<uint16_t, kMeasurementGroups.size()>, kPortCount> measurements{};
};

class LogRowStore {
 public:
  static constexpr uint16_t kVerbatim = 0xFFFF;
  // The most texts a pool holds at once (pool numbers are 16 bits; kVerbatim
  // is not one of them). A cycle that would need more is kept as text.
  static constexpr std::size_t kDefaultPoolLimit = 0xFFFF;

  // A value per measurement group and port (the chip's, whatever the row shows).
  using GroupValues = std::array<std::array<float, kMeasurementGroups.size()>, kPortCount>;

  explicit LogRowStore(std::size_t pool_limit = kDefaultPoolLimit);

  // Keeps `rows` (the cycle's four rows, ports 1 to 4) and `values` in
  // `slot`, which must stay where it is until released: a slot kept as text
  // is found by its address. What the slot held before is let go first.
  void store(StoredRows& slot, const std::array<LogRow, kPortCount>& rows, const GroupValues& values);
  float value(const StoredRows& slot, int port, std::size_t group) const;
  // Lets go of what `slot` holds; it then holds nothing, so that a second
  // release frees nothing that another cycle still uses.
  void release(StoredRows& slot);
  // The four rows of `slot` as the log's lines, "\n"-terminated; `time` is
  // the cycle's, the first column.
  void append_lines(std::string& out, const std::string& time, const StoredRows& slot) const;
  void clear();

  // Texts held in all pools, and cycles kept as text (for the tests).
  std::size_t texts_held() const;
  std::size_t verbatim_cycles() const { return verbatim_.size(); }

 private:
  // Texts under numbers, each held while some cycle uses it; freed numbers
  // are given out again.
  class Pool {
   public:
    // The number of the text with its value, one more use of it.
    uint16_t take(std::string text, float value = 0);
    void drop(uint16_t number);
    std::string_view text(uint16_t number) const {
      const std::string& key = *texts_[number];
      return std::string_view(key).substr(0, key.size() - sizeof(float));
    }
    float value(uint16_t number) const;
    uint32_t uses(uint16_t number) const { return uses_[number]; }
    std::size_t size() const { return numbers_.size(); }
    void clear();

   private:
    // Keys: the text, then its value's bytes.
    std::unordered_map<std::string, uint16_t> numbers_;
    std::vector<const std::string*> texts_;  // by number: keys of `numbers_`
    std::vector<uint32_t> uses_;
    std::vector<uint16_t> free_;
  };

  bool room_for_a_cycle() const;

  std::size_t pool_limit_;
  Pool port_states_;  // one port's state columns
  Pool cycle_states_;  // the four ports' numbers in port_states_, as text
  std::array<Pool, kMeasurementGroups.size()> measurements_;
  struct Verbatim {
    std::array<std::string, kPortCount> lines;  // after the time
    GroupValues values;
  };
  std::unordered_map<const StoredRows*, Verbatim> verbatim_;
};

}  // namespace qlm
