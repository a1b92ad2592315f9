#pragma once
// What the telemetry window shows, kept from the panel's start whether the
// window is open or not: the newest cycles for the charts (at most
// kHistoryCapacity) and the event timeline (at most EventTimeline::kCapacity
// rows). Each cycle costs the same however much is held. No Qt.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "control_model.h"
#include "cycle_sample.h"
#include "event_timeline.h"
#include "log_row_store.h"
#include "panel_listener.h"
#include "reading.h"
#include "ring_buffer.h"

namespace qlm {

class TelemetryRecorder final : public PanelListener {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  // What changed, for the one observer (the window).
  enum class Change { kCycle, kTimeline, kCleared };

  // `controls` (the panel's) gives each cycle's log rows; `clock` the time
  // of rows that come with no reading.
  explicit TelemetryRecorder(const ControlModel& controls, Clock clock = std::chrono::system_clock::now,
                             std::size_t history_capacity = kHistoryCapacity,
                             std::size_t timeline_capacity = EventTimeline::kCapacity,
                             std::size_t log_pool_limit = LogRowStore::kDefaultPoolLimit);

  void read_cycle_completed(const Reading& reading) override;
  void register_written(int16_t register_byte, int16_t value, int16_t status) override;
  void mode_picked(int mode) override;
  void adapter_error(const std::string& message) override;

  // A row of the program's own: the log started or stopped, a log write failed.
  void note(const std::string& text);

  const RingBuffer<CycleSample>& history() const { return history_; }
  // V, mA, degrees Celsius or W of `port` (0 to 3) in cycle `i` of
  // history(), as the chip measured them whatever the mode shows; 0 in a
  // cycle not measured.
  float value(std::size_t i, ChartQuantity q, int port) const;
  // The module's power in cycle `i`, the sum of its ports', W.
  float total_watts(std::size_t i) const;
  // The log's four lines of cycle `i` of history(), as the log wrote them.
  void append_log_lines(std::string& out, std::size_t i) const;
  const EventTimeline& timeline() const { return timeline_; }
  const LogRowStore& log_rows() const { return log_rows_; }
  // Forgets the cycles and the rows held; the next cycle compares with nothing.
  void clear();

  void set_observer(std::function<void(Change)> observer) { observer_ = std::move(observer); }

 private:
  void changed(Change change) {
    if (observer_) observer_(change);
  }

  const ControlModel& controls_;
  Clock clock_;
  RingBuffer<CycleSample> history_;
  LogRowStore log_rows_;  // what the cycles' log_rows stand for
  EventTimeline timeline_;
  std::optional<ChipDecode> last_whole_;  // the latest reading read whole
  std::string failing_;                   // the failure text of the current run of failed cycles
  std::function<void(Change)> observer_;
};

}  // namespace qlm
