#pragma once
// The telemetry window's three time charts, one above the other on one time
// axis: "Volts Running", "mA. Running" and "Degrees Celsius", one line per
// port. They show the last 1, 10 or 60 minutes and move only when a cycle is
// added: no timer of their own.
//
// Costs. A chart recomputes a whole series whenever one point is added, and
// lays out its axes whenever their range moves (some 0.4 ms a chart). So the
// time axis moves on in steps of a twentieth of the window (the newest cycle
// is at most one step left of the right edge), and each port's line is two
// series: the body, the points up to the latest step, redone once a step,
// and the tail, the few points since, which each cycle adds to. Only the
// points of the window are held, never the whole history: adding a cycle
// costs the same after a day as after a minute.
#include <QWidget>
#include <array>
#include <chrono>
#include <optional>

#include "chart_range.h"
#include "cycle_sample.h"
#include "telemetry_recorder.h"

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

  // Shows the newest cycle of the recorder's history (just added) as well.
  void add(const TelemetryRecorder& recorder);
  // Shows the window ending at the newest cycle of the history afresh.
  void rebuild(const TelemetryRecorder& recorder);
  void set_window_minutes(int minutes, const TelemetryRecorder& recorder);
  int window_minutes() const { return window_minutes_; }

  // The model behind each chart (for the window and its tests): the points
  // of a port's line (body and tail together), its series in the legend.
  QList<QPointF> points(ChartQuantity q, int port) const;
  QChart* chart(ChartQuantity q) const;
  QLineSeries* legend_series(ChartQuantity q, int port) const;
  QDateTimeAxis* time_axis(ChartQuantity q) const;
  QValueAxis* value_axis(ChartQuantity q) const;
  // How far the time axis moves at once, ms.
  int64_t step_ms() const;

 private:
  struct Plot {
    QChartView* view = nullptr;
    QChart* chart = nullptr;
    std::array<QLineSeries*, kPortCount> body{};
    std::array<QLineSeries*, kPortCount> tail{};  // begins with the body's last point
    QDateTimeAxis* time_axis = nullptr;
    QValueAxis* value_axis = nullptr;
    SlidingExtremes extremes;
    std::optional<AxisRange> shown_range;
  };

  void build_plot(Plot& plot, ChartQuantity q);
  // The time axes end at `end_ms`: the tails join the bodies, and points
  // before the window go.
  void step_to(int64_t end_ms);
  void set_time_range(int64_t end_ms);
  // The value axes follow the points on show.
  void fit_values();
  int64_t window_ms() const { return int64_t{window_minutes_} * 60 * 1000; }
  // The step boundary at or after `ms`.
  int64_t end_for(int64_t ms) const;

  std::array<Plot, kChartQuantityCount> plots_;
  int window_minutes_ = kDefaultWindowMinutes;
  int64_t end_ms_ = 0;  // where the time axes end now
};

// Milliseconds since the epoch, as the charts' time axes count.
int64_t chart_ms(std::chrono::system_clock::time_point time);

}  // namespace qlm
