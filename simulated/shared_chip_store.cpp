// The state file's text: a first line naming the format and its version,
// the module's clock, the chip's own state, and "end" (a file cut short is
// damaged, not a state):
//
//   qlm6610-simulated-module 3
//   origin_ms 1798000000000     wall-clock time (Unix, ms) at which the base time was 0
//   last_ms 52311               the base time at the last change
//   clock 0 0 1 0 0 0           the module's clock over the base time (module_clock.h)
//   global_control 0 test 0
//   port 1 function 1 ...       one line per port
//   bench {...}                 the bench and the changes scheduled, as JSON
//   scheduled [...]
//   end
//
// The base time is the wall clock since the module was powered, never going
// back; the module's time is what its clock makes of it (the same, unless
// the user's clock stands, steps or runs faster).
//
// A new field is a new version: a file of any other version is a module
// from reset, said once, never a state read in part.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <optional>

#include "chip_store.h"
#include "state_file.h"

namespace qlm {

namespace {

constexpr int64_t kFormatVersion = 3;
constexpr std::string_view kFormatName = "qlm6610-simulated-module";
constexpr std::string_view kEnd = "end\n";
// A state is under a KiB; a file past this is damage, and is not read.
constexpr std::size_t kMaxStateBytes = 64 * 1024;
// Wall-clock times (Unix ms) the module takes, far from where a difference
// of two could overflow.
constexpr int64_t kLatestWallMs = int64_t{1} << 60;

struct Saved {
  int64_t origin_ms = 0;
  int64_t last_ms = 0;
  ModuleClock clock;
  std::string_view chip;
};

// "KEY NUMBER\n" at the front of `text`, taken off it. False when it is not
// there or the number is outside `low` to `high`.
bool take_number(std::string_view& text, std::string_view key, int64_t low, int64_t high,
                 int64_t& value) {
  if (!text.starts_with(key) || text.substr(key.size(), 1) != " ") return false;
  text.remove_prefix(key.size() + 1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end == text.data() + text.size() || *end != '\n') return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
  return value >= low && value <= high;
}

// The saved clock and the chip's part of the text, or nothing with `why`
// ("of another format (version 1)", "damaged (last_ms)").
std::optional<Saved> parse(std::string_view text, std::string& why) {
  int64_t version = 0;
  if (!take_number(text, kFormatName, 0, std::numeric_limits<int64_t>::max(), version)) {
    why = "damaged (no format line)";
    return std::nullopt;
  }
  if (version != kFormatVersion) {
    why = "of another format (version " + std::to_string(version) + ")";
    return std::nullopt;
  }
  if (!text.ends_with(kEnd)) {
    why = "damaged (cut short)";
    return std::nullopt;
  }
  text.remove_suffix(kEnd.size());
  Saved saved;
  if (!take_number(text, "origin_ms", 0, kLatestWallMs, saved.origin_ms)) {
    why = "damaged (origin_ms)";
    return std::nullopt;
  }
  if (!take_number(text, "last_ms", 0, SimulatedChip::kLatestMs, saved.last_ms)) {
    why = "damaged (last_ms)";
    return std::nullopt;
  }
  const std::size_t clock_end = text.find('\n');
  if (clock_end == std::string_view::npos || !saved.clock.load(text.substr(0, clock_end))) {
    why = "damaged (clock)";
    return std::nullopt;
  }
  text.remove_prefix(clock_end + 1);
  saved.chip = text;
  return saved;
}

std::string format(int64_t origin_ms, int64_t last_ms, const ModuleClock& clock, const SimulatedChip& chip) {
  std::string text(kFormatName);
  text += " " + std::to_string(kFormatVersion) + "\n";
  text += "origin_ms " + std::to_string(origin_ms) + "\n";
  text += "last_ms " + std::to_string(last_ms) + "\n";
  text += clock.save() + "\n";
  text += chip.save_state();
  text += kEnd;
  return text;
}

class SharedChipStore final : public ChipStore {
 public:
  explicit SharedChipStore(SharedChipStoreOptions options)
      : options_(std::move(options)), chip_(options_.seed, 0), origin_ms_(wall_ms()) {
    std::string error;
    std::optional<std::filesystem::path> dir =
        options_.directory.empty() ? simulated::state_directory(error)
                                   : std::optional<std::filesystem::path>(options_.directory);
    if (dir)
      file_ = simulated::StateFile::open(
          *dir / ("simulated-module-" + std::to_string(options_.chip_address)), error);
    if (!file_)
      tell("the simulated module cannot be shared (" + error +
           "); this program has a module of its own");
  }

  void hold() override {
    if (depth_++ > 0 || !file_) return;
    lock_.emplace(*file_);
    refresh();
  }

  void release() override {
    if (depth_ == 0 || --depth_ > 0) return;
    lock_.reset();
  }

  void with_module(const std::function<void(ModuleState&)>& use) override {
    // A transfer outside a held step is a step of its own.
    std::optional<simulated::StateFile::Lock> own;
    if (file_ && depth_ == 0) {
      own.emplace(*file_);
      refresh();
    }
    const int64_t base = module_now();
    ModuleState state{chip_, clock_, base, std::min(clock_.now(base), SimulatedChip::kLatestMs)};
    const SimulatedChip before = chip_;
    const ModuleClock clock_before = clock_;
    use(state);
    if (!saved_ || !chip_.same_state(before) || !(clock_ == clock_before)) save(base);
  }

 private:
  int64_t wall_ms() const {
    const int64_t ms =
        options_.wall_ms ? static_cast<int64_t>(std::min<uint64_t>(options_.wall_ms(), kLatestWallMs))
                         : std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    return std::clamp<int64_t>(ms, 0, kLatestWallMs);
  }

  // The module's time now: the wall clock since the origin, never before the
  // file's last change, and never before a time this program took from the
  // wall clock. A wall clock set back under a program's eyes moves the origin,
  // so the module's time goes on from there at the wall clock's pace; an
  // origin later than the wall clock (a file that says so) holds the module
  // at its last change. One that ran past the module's range powers it anew.
  int64_t module_now() {
    const int64_t wall = wall_ms();
    int64_t now = wall - origin_ms_;
    if (now < wall_seen_ms_) {
      origin_ms_ = wall - wall_seen_ms_;
      now = wall_seen_ms_;
      saved_ = false;  // the new origin is every program's
    }
    if (now > SimulatedChip::kLatestMs) {
      tell("the simulated module's clock ran past its range; the module starts from reset");
      power_on();
      now = 0;
    }
    if (now >= last_ms_) {
      wall_seen_ms_ = now;
      return now;
    }
    return last_ms_;
  }

  // The chip as the file has it now, unless it is what this program last
  // read or wrote (then the chip in memory is it, with any change that could
  // not be saved).
  void refresh() {
    if (file_text_ && !file_unreadable_ && file_->unchanged()) return;
    const simulated::StateText state = file_->read(kMaxStateBytes);
    const std::string text = state.kind == simulated::StateText::Kind::kText ? state.text : "";
    const bool unreadable = state.kind == simulated::StateText::Kind::kTooLarge ||
                            state.kind == simulated::StateText::Kind::kUnreadable;
    if (!unreadable && file_text_ && text == *file_text_) return;
    if (unreadable && file_unreadable_) return;
    file_unreadable_ = unreadable;
    file_text_ = text;
    std::string why = unreadable ? "damaged (" + state.error + ")" : "";
    if (!unreadable && !text.empty()) {
      if (const std::optional<Saved> saved = parse(text, why); saved) {
        if (chip_.load_state(saved->chip)) {
          // Another origin is another module, or one another program moved:
          // the times this program saw were of the one before.
          if (saved->origin_ms != origin_ms_) wall_seen_ms_ = std::numeric_limits<int64_t>::min();
          origin_ms_ = saved->origin_ms;
          last_ms_ = saved->last_ms;
          clock_ = saved->clock;
          saved_ = true;
          return;
        }
        why = "damaged (chip)";
      }
    }
    // Empty or missing: a module not yet powered (a file just made), silently.
    if (!why.empty() && !damage_told_) {
      damage_told_ = true;
      tell("the simulated module's state in " + file_->path().string() + " was " + why +
           "; the module starts from reset");
    }
    power_on();
  }

  // A module just powered: the chip from reset at time 0, now.
  void power_on() {
    chip_ = SimulatedChip(options_.seed, 0);
    clock_ = ModuleClock(0);
    origin_ms_ = wall_ms();
    last_ms_ = 0;
    wall_seen_ms_ = 0;
    saved_ = false;  // written back by this transfer
  }

  void save(int64_t now) {
    last_ms_ = now;
    if (!file_) return;
    const std::string text = format(origin_ms_, last_ms_, clock_, chip_);
    std::string error;
    if (file_->replace(text, error)) {
      file_text_ = text;
      file_unreadable_ = false;
      saved_ = true;
      return;
    }
    // The file keeps what it held, which refresh() knows as this program's
    // own: the chip in memory goes on, with its changes.
    saved_ = false;
    if (!save_failure_told_) {
      save_failure_told_ = true;
      tell("the simulated module's state cannot be saved (" + error +
           "); this program keeps the module in memory, and other programs do not see its changes");
    }
  }

  void tell(std::string text) {
    if (options_.notices)
      options_.notices({AdapterNotice::Kind::kDiagnostic, std::move(text),
                        file_ ? file_->path().string() : std::string()});
  }

  SharedChipStoreOptions options_;
  SimulatedChip chip_;
  ModuleClock clock_;  // over the base time (module_now)
  std::unique_ptr<simulated::StateFile> file_;
  std::optional<simulated::StateFile::Lock> lock_;
  int depth_ = 0;  // held steps open
  // The file's text as this program last read or wrote it ("" for none).
  std::optional<std::string> file_text_;
  bool file_unreadable_ = false;  // too large or unreadable when last read
  int64_t origin_ms_ = 0;
  int64_t last_ms_ = 0;
  // The latest module time this program took from the wall clock; none yet.
  int64_t wall_seen_ms_ = std::numeric_limits<int64_t>::min();
  bool saved_ = false;   // the file holds the chip as this program has it
  bool damage_told_ = false;
  bool save_failure_told_ = false;
};

}  // namespace

std::unique_ptr<ChipStore> make_shared_chip_store(SharedChipStoreOptions options) {
  return std::make_unique<SharedChipStore>(std::move(options));
}

}  // namespace qlm
