// `qlm6610 watch`: a reading every --interval ms until --count readings, a
// signal, or a reader that has gone away.
#include <chrono>
#include <optional>

#include "cli_conventions.h"
#include "event_json.h"
#include "number_option.h"
#include "output_format.h"
#include "read_failures.h"
#include "reading_csv.h"
#include "reading_json.h"
#include "reading_table.h"
#include "termination_signals.h"
#include "termination_wait.h"
#include "tool_command.h"
#include "tool_exit.h"

namespace qlm::tool {

namespace {

using Clock = std::chrono::steady_clock;

// Bounds for --interval in milliseconds: from 10 up to 3,600,000, which is one hour.
constexpr long long kMinIntervalMs = 10;
constexpr long long kMaxIntervalMs = 3600 * 1000;

// check() turns the option texts into interval_ and count_, and run() uses just those, so check()
// has to come first. Each cycle reads, reports, writes and then waits for the next due time.
class WatchCommand final : public ToolCommand {
 public:
  const char* name() const override { return "watch"; }
  const char* summary() const override {
    return "read again and again, as tables, JSON Lines with change events or CSV rows";
  }
  // A signal ends the watch after its cycle.
  bool holds_termination_signals() const override { return true; }

  void add_options(CLI::App& command) override {
    cli::add_value(command, "--interval", interval_text_, "MS", "time from one reading to the next (default 1000)");
    cli::add_value(command, "--count", count_text_, "N", "stop after N readings (default: until interrupted)");
    format_.add_to(command,
                   "JSON Lines: one reading object per line, and one event object\n"
                   "per change between consecutive readings",
                   "the panel's measurement log: a header, then one row per port\n"
                   "per reading");
  }

  std::string check() override {
    if (!interval_text_.empty()) {
      // A text that is no number in the range gives no value and is refused, not clamped. Without
      // the option the default of 1000 ms stays.
      const auto ms = number_in_range(interval_text_, kMinIntervalMs, kMaxIntervalMs);
      if (!ms)
        return "--interval takes milliseconds from " + std::to_string(kMinIntervalMs) + " to " +
               std::to_string(kMaxIntervalMs) + ", not '" + interval_text_ + "'";
      interval_ = std::chrono::milliseconds(*ms);
    }
    if (!count_text_.empty()) {
      // The lower bound of 1 keeps 0 free to mean "no limit" in run().
      const auto n = number_in_range(count_text_, 1, 1'000'000'000'000LL);
      if (!n) return "--count takes a number of readings from 1, not '" + count_text_ + "'";
      count_ = *n;
    }
    return format_.check();
  }

  int run(ToolSession& session) override {
    std::string signal_error;
    // Got before connecting, so a watch that could not be stopped cleanly by a signal does not
    // start.
    const int signal_fd = session.termination_fd(signal_error);
    if (signal_fd < 0) return session.fail(kExitFailure, "cannot watch for signals: " + signal_error);
    if (const int status = session.connect(); status != kExitOk) return status;

    const OutputFormat format = format_.format();
    LineOutput& out = session.out();
    if (format == OutputFormat::kCsv) out.write(csv_header());
    // Survives failed readings: if reading 1 is whole, 2 fails and 3 is whole, the events of 3 are
    // the changes since 1.
    std::optional<ChipDecode> last_whole;
    bool failing = false, any_failure = false;
    Clock::time_point next = Clock::now();
    for (long long n = 1;; ++n) {
      const Reading reading = session.read_module();
      const std::string failures = describe_failed_reads(reading);
      // Spoken when a run of failures begins, not at each reading, so a dead chip does not fill
      // the screen. A different failure within the same run is not announced.
      if (!failures.empty() && !failing) session.say(failures);
      if (failures.empty() && failing)
        session.say("reads succeed again at I2C address " + std::to_string(reading.address()));
      failing = !failures.empty();
      any_failure = any_failure || failing;
      write_reading(out, format, reading, failing ? nullptr : (last_whole ? &*last_whole : nullptr));
      // Replaced after the write, since write_reading() needs the earlier reading to compare with.
      if (!failing) last_whole = decode(reading);

      // Tested before the wait, so the last of N readings is not followed by an idle interval.
      if (!out.usable() || (count_ && n >= count_)) break;
      // Counted from the previous due time, not from now, so the time a read takes does not add
      // up. At 1000 ms, a 200 ms cycle leaves a wait of 800; a 2500 ms cycle moves the due time to
      // 2500, and the one after falls at 3500.
      next += interval_;
      const Clock::time_point now = Clock::now();
      if (next < now) next = now;  // a slow bus: the next reading starts at once, none are made up
      if (wait_for_termination(signal_fd, out.fd(), next) != WaitEnd::kTime) break;
    }
    // A signal is how a watch is meant to end: after the current cycle, with
    // the status of its readings.
    if (pending_termination_signal()) take_termination_signals(signal_fd);
    // One failed reading anywhere decides the status, even if later ones succeeded.
    return any_failure ? session.trouble_status() : kExitOk;
  }

 private:
  // `before`: the last whole reading, when this one is whole too.
  static void write_reading(LineOutput& out, OutputFormat format, const Reading& reading,
                            const ChipDecode* before) {
    const bool whole = reading.failed_count() == 0;
    switch (format) {
      case OutputFormat::kJson: {
        std::string lines = json_line(reading_json(reading));
        // Null for the first whole reading and for a failed one, so neither yields events.
        if (before)
          for (const ReadingEvent& e : reading_events(*before, decode(reading)))
            lines += json_line(event_json(reading, e));
        // The reading and its events go out in one write, the reading first.
        out.write(lines);
        break;
      }
      case OutputFormat::kCsv:
        // A reading with any failed read leaves no row here and no table below; JSON still gets
        // its line.
        if (whole) out.write(reading_csv_rows(reading));
        break;
      case OutputFormat::kTable:
        if (whole) out.write(reading_table(reading) + "\n");
        break;
    }
  }

  OutputFormatOptions format_;
  std::string interval_text_, count_text_;
  std::chrono::milliseconds interval_{1000};
  long long count_ = 0;  // 0: until interrupted
};

}  // namespace

std::unique_ptr<ToolCommand> make_watch_command() { return std::make_unique<WatchCommand>(); }

}  // namespace qlm::tool
