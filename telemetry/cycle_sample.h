#pragma once
// One completed read cycle as the telemetry window keeps it: the three
// plotted quantities of each port and the cycle's rows of the measurement log.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "chip.h"

namespace qlm {

// The plotted quantities, named as the panel's rows name them.
enum class ChartQuantity : uint8_t { kVoltsRunning, kMilliampsRunning, kDegreesC };
inline constexpr int kChartQuantityCount = 3;
inline constexpr std::array<ChartQuantity, kChartQuantityCount> kChartQuantities{
    ChartQuantity::kVoltsRunning, ChartQuantity::kMilliampsRunning, ChartQuantity::kDegreesC};

// "Volts Running", "mA. Running", "Degrees Celsius".
std::string_view chart_title(ChartQuantity quantity);

struct CycleSample {
  std::chrono::system_clock::time_point time{};
  // Every read answered, so `values` are the chip's; a cycle with failed
  // reads keeps its log rows but plots nothing.
  bool measured = false;
  // V, mA and degrees Celsius by quantity and port, as the chip measured them
  // whatever the mode shows.
  std::array<std::array<float, kPortCount>, kChartQuantityCount> values{};
  std::string log_lines;  // the four rows, as the log wrote them

  float value(ChartQuantity q, int port) const {
    return values[static_cast<std::size_t>(q)][static_cast<std::size_t>(port)];
  }
};

// 24 hours of one-second cycles: under 100 MB, most of it the log rows.
inline constexpr std::size_t kHistoryCapacity = 24 * 60 * 60;

}  // namespace qlm
