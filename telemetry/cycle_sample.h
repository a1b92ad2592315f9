#pragma once
// One completed read cycle as the telemetry window keeps it: its time and the
// cycle's rows of the measurement log with the plotted quantities of each
// port, as numbers in the recorder's LogRowStore (TelemetryRecorder::value
// gives the values): 56 bytes.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "chip.h"
#include "log_row_store.h"

namespace qlm {

// The plotted quantities, named as the panel's rows name them, and each
// port's power.
enum class ChartQuantity : uint8_t { kVoltsRunning, kMilliampsRunning, kDegreesC, kWatts };
inline constexpr int kChartQuantityCount = 4;
inline constexpr std::array<ChartQuantity, kChartQuantityCount> kChartQuantities{
    ChartQuantity::kVoltsRunning, ChartQuantity::kMilliampsRunning, ChartQuantity::kDegreesC,
    ChartQuantity::kWatts};
// The quantities the chip measures (the others are computed from them).
inline constexpr int kMeasuredQuantityCount = 3;

// "Volts Running", "mA. Running", "Degrees Celsius", "Watts".
std::string_view chart_title(ChartQuantity quantity);
// "V", "mA", "°C", "W".
std::string_view chart_unit(ChartQuantity quantity);

// The log's column group that holds each quantity's texts, and its value.
constexpr std::size_t measurement_group_of(ChartQuantity q) {
  switch (q) {
    case ChartQuantity::kVoltsRunning: return group_of(conversion::kVoltsRunning);
    case ChartQuantity::kMilliampsRunning: return group_of(conversion::kMilliampsRunning);
    case ChartQuantity::kDegreesC: return group_of(conversion::kDegreesC);
    case ChartQuantity::kWatts: break;  // computed, not measured
  }
  return 0;
}

struct CycleSample {
  std::chrono::system_clock::time_point time{};
  // Every read answered, so the values are the chip's; a cycle with failed
  // reads keeps its log rows but plots nothing.
  bool measured = false;
  // Ports (bit 0 for port 1) whose detection status was "Searching": their
  // voltage is the detection pulses', not a running one.
  uint8_t searching_ports = 0;
  StoredRows log_rows;  // the four rows, as the log wrote them, and the values
};

// 24 hours of one-second cycles: about 8 MB.
inline constexpr std::size_t kHistoryCapacity = 24 * 60 * 60;

}  // namespace qlm
