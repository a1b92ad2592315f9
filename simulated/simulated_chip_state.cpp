// The chip's state as a line of words per part: the global registers, then
// one line per port with its registers and its running program. Numbers as
// std::to_chars writes them (doubles round-trip exactly), so that a state
// read back is the state saved, and every program derives the same readings.
#include <charconv>
#include <limits>
#include <optional>
#include <vector>

#include "bench_json.h"
#include "simulated_chip.h"

namespace qlm {

namespace {

// Appends key, space, number, space. 40 bytes hold the longest values put here: an int64_t needs
// at most 20 characters, a shortest round-trip double at most 24. The trailing space is relied on
// by save_state, which overwrites the last one of each part with a newline.
void put(std::string& out, std::string_view key, auto value) {
  char buffer[40];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out += key;
  out += ' ';
  out.append(buffer, ec == std::errc() ? end : buffer);
  out += ' ';
}

// The words of a saved state, taken in order; any word out of place, out of
// range or missing fails the whole load.
class Words {
 public:
  // Splits at spaces and newlines, and a run of them counts as one gap, so "test 5 \n" gives two
  // words. The words are views into `text`, whose characters must outlive this object.
  explicit Words(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && (text[i] == ' ' || text[i] == '\n')) ++i;
      std::size_t j = i;
      while (j < text.size() && text[j] != ' ' && text[j] != '\n') ++j;
      if (j > i) words_.push_back(text.substr(i, j - i));
      i = j;
    }
  }
  // Takes the word even when it does not match, so a failed read can't be tried again under
  // another key.
  bool expect(std::string_view word) { return next_ < words_.size() && words_[next_++] == word; }
  template <typename T>
  std::optional<T> value(std::string_view key, T low, T high) {
    if (!expect(key) || next_ >= words_.size()) return std::nullopt;
    const std::string_view w = words_[next_++];
    T v{};
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    // The number must fill its whole word: "12x" stops at the x and is refused, as is 300 where 0
    // to 255 is asked for.
    if (ec != std::errc() || end != w.data() + w.size() || v < low || v > high) return std::nullopt;
    return v;
  }
  bool done() const { return next_ == words_.size(); }

 private:
  std::vector<std::string_view> words_;
  std::size_t next_ = 0;
};

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
// The space belongs to the key, so that what follows it is the JSON itself.
constexpr std::string_view kBenchKey = "bench ";
constexpr std::string_view kScheduledKey = "scheduled ";

}  // namespace

// The order of the words is the format: load_state takes them in exactly this order, so a field
// added, moved or renamed here must change there too. The cached views are not written, since they
// are derived again.
std::string SimulatedChip::save_state() const {
  std::string out;
  put(out, "global_control", int{global_control_});
  put(out, "test", int{test_});
  out.back() = '\n';
  for (int port = 0; port < 4; ++port) {
    const PortProgram& p = programs_[port];
    put(out, "port", port + 1);
    put(out, "function", int{function_[port]});
    put(out, "control", int{port_control_[port]});
    put(out, "program", static_cast<int>(p.program));
    put(out, "start_ms", p.start_ms);
    put(out, "class", int{p.class_code});
    put(out, "discovery_fail", p.discovery_fail ? 1 : 0);
    put(out, "start_volts", p.start_volts);
    put(out, "disconnect_disable", p.disconnect_disable ? 1 : 0);
    put(out, "measure_start_ms", p.measure_start_ms);
    put(out, "measure_channel", int{p.measure_channel});
    put(out, "function_done_ms", p.function_done_ms);
    put(out, "retries", p.retries ? 1 : 0);
    put(out, "fault", static_cast<int>(p.fault));
    out.back() = '\n';
  }
  // The bench and what is scheduled, each a line of JSON.
  out += kBenchKey;
  // dump() without an indent stays on one line and escapes newlines inside strings, which lets
  // load_state cut the bench at the first newline.
  out += bench_json(*bench_).dump();
  out += '\n';
  nlohmann::json scheduled = nlohmann::json::array();
  // Each change becomes a two-element array, time first, such as [5000,"{...}"].
  for (const ScheduledChange& c : scheduled_) scheduled.push_back({c.at_ms, c.patch});
  out += kScheduledKey;
  out += scheduled.dump();
  out += '\n';
  return out;
}

bool SimulatedChip::same_state(const SimulatedChip& other) const {
  // Two chips that share one bench object skip the comparison of its contents. Cached views do not
  // count as state.
  return global_control_ == other.global_control_ && test_ == other.test_ &&
         function_ == other.function_ && port_control_ == other.port_control_ &&
         programs_ == other.programs_ && (bench_ == other.bench_ || *bench_ == *other.bench_) && scheduled_ == other.scheduled_;
}

// Everything is parsed into locals and the members are assigned only after the last check, so a
// refused text leaves the chip as it was.
bool SimulatedChip::load_state(std::string_view whole) {
  // The registers' words, then the JSON lines.
  const std::size_t bench_at = whole.find(kBenchKey);
  // The key counts only at the start of a line, not in the middle of one.
  if (bench_at == std::string_view::npos || (bench_at > 0 && whole[bench_at - 1] != '\n')) return false;
  const std::string_view text = whole.substr(0, bench_at);
  std::string_view rest = whole.substr(bench_at + kBenchKey.size());
  const std::size_t bench_end = rest.find('\n');
  if (bench_end == std::string_view::npos) return false;
  ModuleBench bench;
  // The saved bench is laid over a default one, not over the running bench, so nothing of the
  // current bench leaks into the loaded state.
  if (!patch_bench_text(rest.substr(0, bench_end), bench)) return false;
  rest.remove_prefix(bench_end + 1);
  // The final newline is required, so a text cut off within its last line is refused.
  if (!rest.starts_with(kScheduledKey) || !rest.ends_with('\n')) return false;
  rest.remove_prefix(kScheduledKey.size());
  rest.remove_suffix(1);
  // With exceptions off, malformed JSON gives a discarded value, which is no array and so fails
  // the next test.
  const nlohmann::json scheduled_json = nlohmann::json::parse(rest, nullptr, false);
  if (!scheduled_json.is_array()) return false;
  std::vector<ScheduledChange> scheduled;
  for (const nlohmann::json& c : scheduled_json) {
    // Size and types are tested before the elements are used, because get throws when asked for a
    // string that is not there.
    if (!c.is_array() || c.size() != 2 || !c[0].is_number_integer() || !c[1].is_string()) return false;
    scheduled.push_back({c[0].get<int64_t>(), c[1].get<std::string>()});
  }
  Words w(text);
  const auto global_control = w.value("global_control", 0, 255);
  const auto test = w.value("test", 0, 255);
  if (!global_control || !test) return false;
  std::array<uint8_t, 4> function{}, control{};
  std::array<PortProgram, 4> programs{};
  for (int port = 0; port < 4; ++port) {
    // Equal bounds admit one number only, so the port lines must come as 1, 2, 3, 4.
    if (!w.value("port", port + 1, port + 1)) return false;
    const auto f = w.value("function", 0, 255);
    const auto c = w.value("control", 0, 255);
    // A Program value greater than kFaulted would be saved but refused here unless this bound
    // moves with it.
    const auto program = w.value("program", 0, static_cast<int>(Program::kFaulted));
    // The bounds decide the type that is parsed, so the zero is spelled as int64_t to agree with
    // the upper limit.
    const auto start = w.value("start_ms", int64_t{0}, kLatestSavedMs);
    const auto class_code = w.value("class", 0, 7);
    const auto fail = w.value("discovery_fail", 0, 1);
    const auto volts = w.value("start_volts", -1000.0, 1000.0);
    const auto disconnect = w.value("disconnect_disable", 0, 1);
    const auto measure_start = w.value("measure_start_ms", int64_t{-1}, kLatestSavedMs);
    const auto channel = w.value("measure_channel", 0, 3);
    // The upper bound has to let kNever through, which also admits the times between
    // kLatestSavedMs and it; a separate test below refuses those.
    const auto done = w.value("function_done_ms", int64_t{0}, kNever);
    const auto retries = w.value("retries", 0, 1);
    const auto fault = w.value("fault", 0, 7);
    // One test for the whole line is enough: after a mismatch the later reads work on shifted
    // words, but they stop at the end of the list and their results are dropped.
    if (!f || !c || !program || !start || !class_code || !fail || !volts || !disconnect ||
        !measure_start || !channel || !done || !retries || !fault)
      return false;
    // A function that never gets done is the one time past the range.
    if (*done > kLatestSavedMs && *done != kNever) return false;
    // Bits the chip never holds are damage, not state.
    if ((*f & ~writable_mask(kRegFunction)) || (*c & ~writable_mask(kRegPortControl))) return false;
    function[port] = static_cast<uint8_t>(*f);
    control[port] = static_cast<uint8_t>(*c);
    PortProgram& p = programs[port];
    p.program = static_cast<Program>(*program);
    p.start_ms = *start;
    p.class_code = static_cast<uint8_t>(*class_code);
    p.discovery_fail = *fail != 0;
    p.start_volts = *volts;
    p.disconnect_disable = *disconnect != 0;
    p.measure_start_ms = *measure_start;
    p.measure_channel = static_cast<uint8_t>(*channel);
    p.function_done_ms = *done;
    p.retries = *retries != 0;
    p.fault = static_cast<FaultCode>(*fault);
  }
  // Words left over between the fourth port and the bench line fail the load.
  if (!w.done()) return false;
  if ((*global_control & ~writable_mask(kRegGlobalControl)) || (*test & ~writable_mask(kRegTest)))
    return false;
  // No check follows from here on, so the members change together.
  global_control_ = static_cast<uint8_t>(*global_control);
  test_ = static_cast<uint8_t>(*test);
  function_ = function;
  port_control_ = control;
  programs_ = programs;
  // A new object replaces the old bench, which is never altered in place, so another holder of the
  // old pointer still sees what it had.
  bench_ = std::make_shared<const ModuleBench>(std::move(bench));
  scheduled_ = std::move(scheduled);
  cached_ms_.fill(std::numeric_limits<int64_t>::min());  // no view of the old state is valid
  return true;
}

}  // namespace qlm
