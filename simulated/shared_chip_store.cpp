// The state file's text: a first line naming the format and its version,
// the module's clock, the chip's own state, and "end" (a file cut short is
// damaged, not a state):
//
//   qlm6610-simulated-module 1
//   origin_ms 1798000000000     wall-clock time at which the module was powered
//   last_ms 52311               the module's time at the last change
//   global_control 0 test 0
//   port 1 function 1 ...       one line per port
//   end
#include <charconv>

#include "chip_store.h"
#include "state_file.h"

namespace qlm {

namespace {

constexpr std::string_view kFormatLine = "qlm6610-simulated-module 1\n";
constexpr std::string_view kEnd = "end\n";

struct Saved {
  int64_t origin_ms = 0;
  int64_t last_ms = 0;
  std::string_view chip;
};

// "KEY NUMBER\n" at the front of `text`, taken off it.
bool take_number(std::string_view& text, std::string_view key, int64_t& value) {
  if (text.substr(0, key.size() + 1) != std::string(key) + " ") return false;
  text.remove_prefix(key.size() + 1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end == text.data() + text.size() || *end != '\n') return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
  return true;
}

std::optional<Saved> parse(std::string_view text) {
  if (!text.starts_with(kFormatLine) || !text.ends_with(kEnd)) return std::nullopt;
  text.remove_prefix(kFormatLine.size());
  text.remove_suffix(kEnd.size());
  Saved saved;
  if (!take_number(text, "origin_ms", saved.origin_ms) || !take_number(text, "last_ms", saved.last_ms) ||
      saved.last_ms < 0)
    return std::nullopt;
  saved.chip = text;
  return saved;
}

std::string format(int64_t origin_ms, int64_t last_ms, const SimulatedChip& chip) {
  std::string text(kFormatLine);
  text += "origin_ms " + std::to_string(origin_ms) + "\n";
  text += "last_ms " + std::to_string(last_ms) + "\n";
  text += chip.save_state();
  text += kEnd;
  return text;
}

class SharedChipStore final : public ChipStore {
 public:
  explicit SharedChipStore(SharedChipStoreOptions options)
      : options_(std::move(options)), chip_(options_.seed, 0), local_origin_ms_(wall_ms()) {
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

  void with_chip(const std::function<void(SimulatedChip&, int64_t)>& use) override {
    if (!file_) return use(chip_, std::max<int64_t>(0, wall_ms() - local_origin_ms_));
    const simulated::StateFile::Lock lock = file_->lock();
    const std::string text = file_->read();
    if (!seen_ || text != *seen_) load(text);
    // The wall clock may step back (a clock set by hand): the module's time does not.
    const int64_t now = std::max(wall_ms() - origin_ms_, last_ms_);
    const SimulatedChip before = chip_;
    use(chip_, now);
    if (!seen_ || !chip_.same_state(before)) {
      last_ms_ = now;
      seen_ = format(origin_ms_, last_ms_, chip_);
      if (!file_->replace(*seen_) && !write_failure_told_) {
        write_failure_told_ = true;
        tell("cannot write the simulated module's state to " + file_->path().string() +
             "; other programs may not see this program's changes");
      }
    }
  }

 private:
  int64_t wall_ms() const {
    if (options_.wall_ms) return static_cast<int64_t>(options_.wall_ms());
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  // The chip as the file has it; a file that is no state of this format
  // gives a module just powered on, and an empty one (just made) too, silently.
  void load(const std::string& text) {
    if (const std::optional<Saved> saved = parse(text); saved && chip_.load_state(saved->chip)) {
      origin_ms_ = saved->origin_ms;
      last_ms_ = saved->last_ms;
      seen_ = text;
      return;
    }
    if (!text.empty())
      tell("the simulated module's state in " + file_->path().string() +
           " was damaged or of an older format; the module starts from reset");
    chip_ = SimulatedChip(options_.seed, 0);
    origin_ms_ = wall_ms();
    last_ms_ = 0;
    seen_.reset();  // written back by this transfer
  }

  void tell(std::string text) {
    if (options_.notices)
      options_.notices({AdapterNotice::Kind::kDiagnostic, std::move(text),
                        file_ ? file_->path().string() : std::string()});
  }

  SharedChipStoreOptions options_;
  SimulatedChip chip_;
  int64_t local_origin_ms_;
  std::unique_ptr<simulated::StateFile> file_;
  // The file's text as this program last read or wrote it; nothing when the
  // file holds no state yet.
  std::optional<std::string> seen_;
  int64_t origin_ms_ = 0;
  int64_t last_ms_ = 0;
  bool write_failure_told_ = false;
};

}  // namespace

std::unique_ptr<ChipStore> make_shared_chip_store(SharedChipStoreOptions options) {
  return std::make_unique<SharedChipStore>(std::move(options));
}

}  // namespace qlm
