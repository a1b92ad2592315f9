#pragma once
// The telemetry window's four time charts, one above the other on one time
// axis: "Volts Running", "mA. Running", "Degrees Celsius" and "Watts", one
// line per port (and in "Watts" the module's total). They show the last 1,
// 10 or 60 minutes and move only when a cycle is added: no timer of their own.
//
// Reading them. Each port has its colour (four that colour-blind eyes keep
// apart) and its dash pattern, so lines that lie on one another stay
// distinguishable; the value axes carry their unit and round ticks that hold
// the data, the time axis is labelled. A searching port's voltage is its
// detection pulses': drawn as dots, while its line shows no running voltage
// (0 V), so that the pulses do not paint a solid band. A click on a legend
// entry hides or shows that port (or the total) in every chart; hovering a
// chart tells the time and each shown line's value there.
//
// Costs. A chart recomputes a whole series whenever one point is added, and
// lays out its axes whenever their range moves (some 0.4 ms a chart). So the
// time axis moves on in steps of one label interval (10 s, 1 minute; 5 minutes
// in the hour; the newest cycle is at most one step left of the right edge), and each line is two series:
// the body, the points up to the latest step, redone once a step, and the
// tail, the few points since, which each cycle adds to (every few cycles
// they move on into a middle part, so that the tail stays short). Only the points of
// the window are held, never the whole history: adding a cycle costs the
// same after a day as after a minute. Painting a cycle repaints the strip of
// the tails; the body and the middle part are kept as pictures while they
// stand, so that the strip copies them rather than stroking their dashes again.
#include <QWidget>
#include <array>
#include <bitset>
#include <chrono>
#include <optional>
#include <vector>

#include "chart_range.h"
#include "cycle_sample.h"
#include "telemetry_recorder.h"

class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace qlm {

class TimeCharts final : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::array<int, 3> kWindowMinutes{1, 10, 60};
  static constexpr int kDefaultWindowMinutes = 10;
  // Lines: ports 1 to 4 (0 to 3), and in "Watts" the module's total.
  static constexpr int kTotalLine = kPortCount;
  static constexpr int kLineCount = kPortCount + 1;

  explicit TimeCharts(QWidget* parent = nullptr);
  ~TimeCharts() override;

  // Shows the newest cycle of the recorder's history (just added) as well.
  void add(const TelemetryRecorder& recorder);
  // Shows the window ending at the newest cycle of the history afresh.
  void rebuild(const TelemetryRecorder& recorder);
  void set_window_minutes(int minutes, const TelemetryRecorder& recorder);
  int window_minutes() const { return window_minutes_; }

  // Hides or shows a line in every chart, as a click on its legend entry does.
  void set_line_visible(int line, bool visible);
  bool line_visible(int line) const { return !hidden_[static_cast<std::size_t>(line)]; }

  // What hovering chart `q` at `ms` (since the epoch) shows: the time of the
  // nearest cycle plotted and each shown line's value; empty when no cycle
  // is plotted within a few seconds of it.
  QString hover_text(ChartQuantity q, int64_t ms) const;

  // The model behind each chart (for the window and its tests): the points
  // of a line (body and tail together), the detection dots of a port's
  // voltage, the line's series in the legend.
  QList<QPointF> points(ChartQuantity q, int line) const;
  QList<QPointF> dots(int port) const;
  QChart* chart(ChartQuantity q) const;
  QLineSeries* legend_series(ChartQuantity q, int line) const;
  QDateTimeAxis* time_axis(ChartQuantity q) const;
  QValueAxis* value_axis(ChartQuantity q) const;
  int line_count(ChartQuantity q) const { return q == ChartQuantity::kWatts ? kLineCount : kPortCount; }
  // How far the time axis moves at once, ms.
  int64_t step_ms() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Series in two parts: the body, and the tail that begins with the body's last point.
  template <typename Series>
  struct Split {
    Series* body = nullptr;
    Series* tail = nullptr;
  };
  struct Line {
    Split<QLineSeries> line;
    // Between the two: the points since the step but the tail's, in a part
    // of its own so that a cycle redraws only the few of the tail. It begins
    // with the body's last point; the tail then begins with its last.
    QLineSeries* recent = nullptr;
    Split<QScatterSeries> dots;  // a port's voltage only
    SlidingExtremes extremes;
  };
  struct Plot {
    QChartView* view = nullptr;
    QChart* chart = nullptr;
    std::vector<Line> lines;
    QDateTimeAxis* time_axis = nullptr;
    QValueAxis* value_axis = nullptr;
    std::optional<AxisRange> shown_range;
  };

  void build_plot(Plot& plot, ChartQuantity q, bool time_title);
  // Adds cycle `i` of the history to the tails (or to the lists of a rebuild).
  void add_cycle(const TelemetryRecorder& recorder, std::size_t i);
  // The time axes end at `end_ms`: the tails join the bodies, and points
  // before the window go.
  void step_to(int64_t end_ms);
  void set_time_range(int64_t end_ms);
  // The value axes follow the points on show.
  void fit_values();
  void show_legend_state(int line);
  int64_t window_ms() const { return int64_t{window_minutes_} * 60 * 1000; }
  // The step boundary at or after `ms`.
  int64_t end_for(int64_t ms) const;

  std::array<Plot, kChartQuantityCount> plots_;
  std::bitset<kLineCount> hidden_;
  const TelemetryRecorder* recorder_ = nullptr;  // the latest one shown, for hovering
  int window_minutes_ = kDefaultWindowMinutes;
  int64_t end_ms_ = 0;  // where the time axes end now
  int pixmap_cache_kb_;  // the pixmap cache's size before the charts came
};

// Milliseconds since the epoch, as the charts' time axes count.
int64_t chart_ms(std::chrono::system_clock::time_point time);

}  // namespace qlm
