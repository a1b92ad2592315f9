/*
 * Keeps the log rows of many cycles small by storing repeated text once. A Pool hands out numbers
 * for texts and counts their uses; store turns a cycle's rows into such numbers in the caller's
 * slot, and value and append_lines turn them back into floats and CSV lines. When the pools might
 * not hold another cycle, its lines are kept whole in verbatim_, keyed by the slot's address, so
 * such a slot must not move until it is released.
 */
#include "log_row_store.h"

#include <cstring>

namespace qlm {

namespace {

// Columns [first, last] of `row` as they stand in a log line, with their commas.
std::string csv_columns(const LogRow& row, std::size_t first, std::size_t last) {
  std::string out;
  for (std::size_t c = first; c <= last; ++c) {
    if (c != first) out += ',';
    append_csv_field(out, row[c]);
  }
  return out;
}

std::string port_states_text(const LogRow& row) { return csv_columns(row, 1, kFirstMeasurementColumn - 1); }

// The line of `row` after its time, "\n"-terminated.
std::string line_after_time(const LogRow& row) {
  return csv_columns(row, 1, kLogColumnCount - 1) + '\n';
}

// The four ports' state numbers as the key of the cycles' pool, and back.
std::string key_of(const std::array<uint16_t, kPortCount>& states) {
  std::string key(sizeof states, '\0');
  std::memcpy(key.data(), states.data(), sizeof states);
  return key;
}

std::array<uint16_t, kPortCount> states_of(std::string_view key) {
  std::array<uint16_t, kPortCount> states{};
  std::memcpy(states.data(), key.data(), sizeof states);
  return states;
}

}  // namespace

// The value's bytes are appended to the text to form the key, so "48.1" with 48.10 and "48.1" with
// 48.12 get different numbers and each gives its own value back.
uint16_t LogRowStore::Pool::take(std::string text, float value) {
  const std::size_t size = text.size();
  text.resize(size + sizeof value);
  std::memcpy(text.data() + size, &value, sizeof value);
  auto [it, added] = numbers_.try_emplace(std::move(text), 0);
  if (added) {
    if (free_.empty()) {
      it->second = static_cast<uint16_t>(texts_.size());
      // Points at the map's own key, so the text is held once; the entry must stay while its
      // number is in use.
      texts_.push_back(&it->first);
      uses_.push_back(0);
    } else {
      it->second = free_.back();
      free_.pop_back();
      texts_[it->second] = &it->first;
    }
  }
  ++uses_[it->second];
  return it->second;
}

float LogRowStore::Pool::value(uint16_t number) const {
  const std::string& key = *texts_[number];
  float value;
  std::memcpy(&value, key.data() + key.size() - sizeof value, sizeof value);
  return value;
}

// The last use frees the number for the next new text, so a holder must not use a number after
// dropping it.
void LogRowStore::Pool::drop(uint16_t number) {
  if (--uses_[number] != 0) return;
  numbers_.erase(*texts_[number]);
  texts_[number] = nullptr;
  free_.push_back(number);
}

void LogRowStore::Pool::clear() {
  numbers_.clear();
  texts_.clear();
  uses_.clear();
  free_.clear();
}

LogRowStore::LogRowStore(std::size_t pool_limit)
    : pool_limit_(pool_limit < kDefaultPoolLimit ? pool_limit : kDefaultPoolLimit) {}

bool LogRowStore::room_for_a_cycle() const {
  // A cycle adds at most one text to the cycles' pool and four to each of the others.
  if (cycle_states_.size() + 1 > pool_limit_ || port_states_.size() + kPortCount > pool_limit_) return false;
  for (const Pool& pool : measurements_)
    if (pool.size() + kPortCount > pool_limit_) return false;
  return true;
}

void LogRowStore::store(StoredRows& slot, const std::array<LogRow, kPortCount>& rows, const GroupValues& values) {
  // The old content goes first, which can free room for the new cycle.
  release(slot);
  if (!room_for_a_cycle()) {
    Verbatim& kept = verbatim_[&slot];
    for (int p = 0; p < kPortCount; ++p) kept.lines[p] = line_after_time(rows[p]);
    kept.values = values;
    slot.states = kVerbatim;
    return;
  }
  std::array<uint16_t, kPortCount> states{};
  for (int p = 0; p < kPortCount; ++p) {
    states[p] = port_states_.take(port_states_text(rows[p]));
    for (std::size_t g = 0; g < kMeasurementGroups.size(); ++g)
      slot.measurements[p][g] = measurements_[g].take(
          csv_columns(rows[p], kMeasurementGroups[g].first, kMeasurementGroups[g].last), values[p][g]);
  }
  // When states 5, 5, 6, 7 are new, the cycle state keeps the four uses just taken. A second
  // identical cycle finds its count at 2 and gives its own four back, so port states are counted
  // once per distinct cycle state, not per slot.
  slot.states = cycle_states_.take(key_of(states));
  // A cycle state holds one use of each of its port states, taken when it is new.
  if (cycle_states_.uses(slot.states) > 1)
    for (uint16_t s : states) port_states_.drop(s);
}

float LogRowStore::value(const StoredRows& slot, int port, std::size_t group) const {
  if (slot.states == kVerbatim) {
    const auto found = verbatim_.find(&slot);
    return found == verbatim_.end() ? 0.0f : found->second.values[port][group];
  }
  return measurements_[group].value(slot.measurements[port][group]);
}

void LogRowStore::release(StoredRows& slot) {
  if (slot.states == kVerbatim) {
    // The slot stays marked kVerbatim but has no entry; value then gives 0 and append_lines adds
    // nothing.
    verbatim_.erase(&slot);
    return;
  }
  for (int p = 0; p < kPortCount; ++p)
    for (std::size_t g = 0; g < kMeasurementGroups.size(); ++g) measurements_[g].drop(slot.measurements[p][g]);
  // Has to come before the drop below, which on the last use erases the key that names the port
  // states.
  if (cycle_states_.uses(slot.states) == 1)
    for (uint16_t s : states_of(cycle_states_.text(slot.states))) port_states_.drop(s);
  cycle_states_.drop(slot.states);
  slot = StoredRows{};
}

void LogRowStore::append_lines(std::string& out, const std::string& time, const StoredRows& slot) const {
  if (slot.states == kVerbatim) {
    const auto found = verbatim_.find(&slot);
    if (found == verbatim_.end()) return;
    for (const std::string& line : found->second.lines) {
      append_csv_field(out, time);
      out += ',';
      out += line;
    }
    return;
  }
  const std::array<uint16_t, kPortCount> states = states_of(cycle_states_.text(slot.states));
  for (int p = 0; p < kPortCount; ++p) {
    append_csv_field(out, time);
    out += ',';
    out += port_states_.text(states[p]);
    for (std::size_t g = 0; g < kMeasurementGroups.size(); ++g) {
      out += ',';
      out += measurements_[g].text(slot.measurements[p][g]);
    }
    out += '\n';
  }
}

// Slots are not touched: one that still holds pool numbers must not be read or released
// afterwards.
void LogRowStore::clear() {
  port_states_.clear();
  cycle_states_.clear();
  for (Pool& pool : measurements_) pool.clear();
  verbatim_.clear();
}

std::size_t LogRowStore::texts_held() const {
  std::size_t n = port_states_.size() + cycle_states_.size();
  for (const Pool& pool : measurements_) n += pool.size();
  return n;
}

}  // namespace qlm
