/*
 * Turns the panel's notifications into two bounded records, a ring of read cycles for the charts
 * and a timeline of events. Each completed cycle takes a ring slot, has its log rows and plotted
 * values put in the row store under that slot, and is then compared with the last whole reading to
 * find events. The slots hold only the store's numbers, so ring and store must change together.
 * Writes, mode changes, errors and notes go straight to the timeline, stamped by the clock. The
 * observer is called last, when the new state can already be read.
 */
#include "telemetry_recorder.h"

#include <cstdio>

#include "panel_log_rows.h"
#include "reading_events.h"
#include "status_texts.h"

namespace qlm {

std::string_view chart_title(ChartQuantity quantity) {
  switch (quantity) {
    case ChartQuantity::kVoltsRunning: return "Volts Running";
    case ChartQuantity::kMilliampsRunning: return "mA. Running";
    case ChartQuantity::kDegreesC: return "Degrees Celsius";
    case ChartQuantity::kWatts: return "Watts";
  }
  return {};
}

std::string_view chart_unit(ChartQuantity quantity) {
  switch (quantity) {
    case ChartQuantity::kVoltsRunning: return "V";
    case ChartQuantity::kMilliampsRunning: return "mA";
    case ChartQuantity::kDegreesC: return "\u00B0C";
    case ChartQuantity::kWatts: return "W";
  }
  return {};
}

// Index 0 is the oldest cycle held, so once the ring is full the same index means a later cycle
// after each push.
float TelemetryRecorder::value(std::size_t i, ChartQuantity q, int port) const {
  const StoredRows& rows = history_[i].log_rows;
  if (q != ChartQuantity::kWatts) return log_rows_.value(rows, port, measurement_group_of(q));
  return static_cast<float>(
      power_watts(log_rows_.value(rows, port, measurement_group_of(ChartQuantity::kVoltsRunning)),
                  log_rows_.value(rows, port, measurement_group_of(ChartQuantity::kMilliampsRunning))));
}

float TelemetryRecorder::total_watts(std::size_t i) const {
  float sum = 0;
  for (int p = 0; p < kPortCount; ++p) sum += value(i, ChartQuantity::kWatts, p);
  return sum;
}

TelemetryRecorder::TelemetryRecorder(const ControlModel& controls, Clock clock,
                                     std::size_t history_capacity, std::size_t timeline_capacity,
                                     std::size_t log_pool_limit)
    : controls_(controls),
      clock_(std::move(clock)),
      history_(history_capacity),
      log_rows_(log_pool_limit),
      timeline_(timeline_capacity) {}

void TelemetryRecorder::read_cycle_completed(const Reading& reading) {
  // Asked before push_slot(), which may itself fill the ring: with capacity 3 and 2 held, the
  // third push takes a fresh slot, yet full() would be true after it.
  const bool reused = history_.full();
  CycleSample& sample = history_.push_slot();
  if (reused) log_rows_.release(sample.log_rows);
  sample.time = reading.time;
  sample.measured = reading.failed_count() == 0;
  sample.searching_ports = 0;
  const ChipDecode now = decode(reading);
  LogRowStore::GroupValues values{};
  if (sample.measured)
    for (int p = 0; p < kPortCount; ++p) {
      const PortDecode& port = now.ports[p];
      // Bit p stands for port index p: ports 0 and 2 searching give binary 101, which is 5.
      if (port[FieldId::detect_status] == static_cast<int>(DetectStatusCode::kSearching))
        sample.searching_ports |= static_cast<uint8_t>(1u << p);
      // A measurement's group keeps its first conversion's value. A derived
      // quantity's group keeps none: the product of two noisy measurements is
      // new nearly every cycle, and with it each cycle would add a text to the
      // pool (74 MB a day). The chart takes power_watts of the pooled volts
      // and milliamps instead (value()).
      for (std::size_t g = 0; g < kMeasurementGroups.size(); ++g) {
        const LogColumn& first = kLogColumns[kMeasurementGroups[g].first];
        if (first.value != ColumnValue::kRaw) continue;
        // Relies on the column table: a group that starts with a raw count must have a converted
        // column right after it, since its conversion is dereferenced here.
        const LogColumn& plotted = kLogColumns[kMeasurementGroups[g].first + 1];
        values[p][g] = static_cast<float>(port.measurement(first.measurement).raw / plotted.conversion->divisor);
      }
    }
  // The row texts come from the controls, so the panel must already show this reading. A cycle
  // with failed reads is stored too, with its values left at zero.
  log_rows_.store(sample.log_rows, panel_log_rows(controls_, reading), values);

  if (sample.measured) {
    if (!failing_.empty()) {
      timeline_.add(reading.time, 0, "Every read answered again");
      failing_.clear();
    }
    // Failed cycles leave last_whole_ alone, so a change during an outage is still found: whole A,
    // two failures, whole B compares B with A.
    if (last_whole_) {
      for (const ReadingEvent& e : reading_events(*last_whole_, now))
        timeline_.add(reading.time, e.port,
                      std::string(reading_event_title(e.kind)) + ": " + e.from + " \u2192 " + e.to, true);
    }
    last_whole_ = now;
  } else {
    // Said when a run of failing cycles starts or its kind changes, not every second.
    std::string text = read_failure_text(reading);
    if (text != failing_) {
      timeline_.add(reading.time, 0, text);
      failing_ = std::move(text);
    }
  }
  changed(Change::kCycle);
}

void TelemetryRecorder::register_written(int16_t register_byte, int16_t value, int16_t status) {
  const int number = register_number_of(register_byte);
  // Port 0 marks a row that belongs to no single port; real ports count from 1.
  const int port = is_per_port_register(number) ? port_index_of(register_byte) + 1 : 0;
  char sent[8];
  // The mask keeps the low byte, so -1 prints as 0xFF and the text needs 5 of the 8 bytes,
  // terminator included.
  std::snprintf(sent, sizeof sent, "0x%02X", static_cast<unsigned>(value) & 0xFFu);
  std::string text = "Write to register " + register_caption_digits(number) + ": " + sent;
  if (status != 0) text += ", failed with status " + std::to_string(status);
  timeline_.add(clock_(), port, std::move(text), true);
  changed(Change::kTimeline);
}

void TelemetryRecorder::mode_picked(int mode) {
  const auto names = mode_names();
  // A mode outside the name list is shown as its number.
  const std::string name = mode >= 0 && mode < static_cast<int>(names.size())
                               ? std::string(names[static_cast<std::size_t>(mode)])
                               : std::to_string(mode);
  timeline_.add(clock_(), 0, "Mode: " + name);
  changed(Change::kTimeline);
}

void TelemetryRecorder::adapter_error(const std::string& message) {
  timeline_.add(clock_(), 0, message);
  changed(Change::kTimeline);
}

void TelemetryRecorder::note(const std::string& text) {
  timeline_.add(clock_(), 0, text);
  changed(Change::kTimeline);
}

void TelemetryRecorder::append_log_lines(std::string& out, std::size_t i) const {
  const CycleSample& sample = history_[i];
  log_rows_.append_lines(out, iso8601_utc_ms(sample.time), sample.log_rows);
}

void TelemetryRecorder::clear() {
  history_.clear();
  // Cleared along with the ring, whose slots hold numbers into these pools.
  log_rows_.clear();
  timeline_.clear();
  last_whole_.reset();
  // A failure still going on is therefore reported again at the next cycle.
  failing_.clear();
  changed(Change::kCleared);
}

}  // namespace qlm
