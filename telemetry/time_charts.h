#pragma once
// The telemetry window's three time charts, one above the other on one time
// axis: "Volts Running", "mA. Running" and "Degrees Celsius", one series per
// port. They show the last 1, 10 or 60 minutes up to the newest cycle and
// move only when a cycle is added: no timer of their own.
//
// A series holds the points of its time window only (plus a little slack
// trimmed in batches), never the whole history, so adding a cycle costs the
// same after a day as after a minute.
#include <QWidget>
#include <array>
#include <chrono>
#include <optional>

#include "chart_range.h"
#include "cycle_sample.h"
#include "ring_buffer.h"

class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

namespace qlm {

class TimeCharts final : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::array<int, 3> kWindowMinutes{1, 10, 60};
  static constexpr int kDefaultWindowMinutes = 10;

  explicit TimeCharts(QWidget* parent = nullptr);

  // Shows the newest cycle of `history` (just added) as well.
  void add(const RingBuffer<CycleSample>& history);
  // Shows the window ending at the newest cycle of `history` afresh.
  void rebuild(const RingBuffer<CycleSample>& history);
  void set_window_minutes(int minutes, const RingBuffer<CycleSample>& history);
  int window_minutes() const { return window_minutes_; }

  // The model behind each chart (for the window and its tests).
  QChart* chart(ChartQuantity q) const;
  QLineSeries* series(ChartQuantity q, int port) const;
  QDateTimeAxis* time_axis(ChartQuantity q) const;
  QValueAxis* value_axis(ChartQuantity q) const;

 private:
  struct Plot {
    QChartView* view = nullptr;
    QChart* chart = nullptr;
    std::array<QLineSeries*, kPortCount> series{};
    QDateTimeAxis* time_axis = nullptr;
    QValueAxis* value_axis = nullptr;
    SlidingExtremes extremes;
    std::optional<AxisRange> shown_range;
  };

  void build_plot(Plot& plot, ChartQuantity q);
  void append_points(const CycleSample& sample);
  // The time axes end at `end_ms`; points before the window go, and the
  // value axes follow what is left.
  void move_to(int64_t end_ms);
  int64_t window_ms() const { return int64_t{window_minutes_} * 60 * 1000; }

  std::array<Plot, kChartQuantityCount> plots_;
  int window_minutes_ = kDefaultWindowMinutes;
};

// Milliseconds since the epoch, as the charts' time axes count.
int64_t chart_ms(std::chrono::system_clock::time_point time);

}  // namespace qlm
