#pragma once
// The telemetry window's four time charts, one above the other on one time
// axis: "Volts Running", "mA. Running", "Degrees Celsius" and "Watts", one
// line per port (and in "Watts" the module's total). Live, they show the last
// 1, 10 or 60 minutes and move only when a cycle is added: no timer of their
// own. The time axis moves on in steps of one label interval (10 s, 1 minute;
// 5 minutes in the hour), so that its labels stand on round times.
//
// Reading them. Each port has its colour (four that colour-blind eyes keep
// apart) and its dash pattern, so lines that lie on one another stay
// distinguishable; the value axes carry their unit and round ticks that hold
// the data. A searching port's voltage is its detection pulses': drawn as
// dots, while its line shows no running voltage (0 V). One legend above the
// four charts: a port's toggle hides or shows it in all of them. Hovering a
// chart tells the time and each shown line's value there, in the chart
// itself (no tool tip window).
//
// Exploring (ChartView takes the mouse): the wheel zooms the time axis about
// the pointer, a drag pans it back through the history held, a right-button
// (or Shift) drag zooms in on the time boxed, a double click goes back to
// live. "Live" and End go back too. Two cursors, placed by clicks and moved
// by dragging, tell the time between them and each line's value at both.
// The chip's events from the timeline (a port's state, class or fault
// changed, a register written) are marked at their moments; hovering a mark
// names it, a click on it selects its timeline row (row_picked).
//
// Costs. A line holds the points of the span shown (with one either side,
// so it reaches the edges), refilled from the recorder whenever the span
// changes: the cost is that of the span, not of the history. A cycle that
// comes while live adds one point to each line.
#include <QWidget>
#include <array>
#include <bitset>
#include <chrono>
#include <optional>
#include <vector>

#include "chart_range.h"
#include "cycle_sample.h"
#include "telemetry_recorder.h"
#include "time_span.h"

class QChart;
class QGraphicsItem;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPushButton;
class QTimer;
class QScatterSeries;
class QValueAxis;

namespace qlm {

class ChartLegend;
class ChartView;

class TimeCharts final : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::array<int, 3> kWindowMinutes{1, 10, 60};
  static constexpr int kDefaultWindowMinutes = 10;
  // Lines: ports 1 to 4 (0 to 3), and in "Watts" the module's total.
  static constexpr int kTotalLine = kPortCount;
  static constexpr int kLineCount = kPortCount + 1;
  static constexpr int kCursorCount = 2;

  explicit TimeCharts(QWidget* parent = nullptr);
  ~TimeCharts() override;

  // Shows the newest cycle of the recorder's history (just added) as well.
  void add(const TelemetryRecorder& recorder);
  // Shows the span afresh (live: ending at the newest cycle).
  void rebuild(const TelemetryRecorder& recorder);
  // Live again, the last `minutes`.
  void set_window_minutes(int minutes, const TelemetryRecorder& recorder);
  int window_minutes() const { return window_minutes_; }

  // Hides or shows a line in every chart, as its legend toggle does.
  void set_line_visible(int line, bool visible);
  bool line_visible(int line) const { return !hidden_[static_cast<std::size_t>(line)]; }

  // The span shown, and the moves of exploring. While they come (a wheel
  // turned, a drag) the lines are drawn plain, in one pixel unsmoothed, and
  // in full again once the moves rest a moment.
  const TimeSpan& span() const { return span_; }
  void go_live();
  void zoom_about(int64_t at_ms, double factor);
  void pan_by(int64_t ms);
  void show_span(int64_t from_ms, int64_t to_ms);

  // The cursors (0 and 1): a time each, or none.
  std::optional<int64_t> cursor(int which) const { return cursors_[static_cast<std::size_t>(which)]; }
  void set_cursor(int which, std::optional<int64_t> at_ms);
  // A cursor at `at_ms`: the first while there is none, else the second,
  // else the nearer one moves there.
  void place_cursor(int64_t at_ms);
  // Brings `at_ms` into the span (held, centred) unless it is in it, and puts
  // the first cursor there.
  void point_at(int64_t at_ms);
  // What the cursors read: their times and the time between, each shown
  // line's value at each and the difference.
  QString cursor_text() const;

  // What hovering chart `q` at `ms` shows: the time of the nearest cycle
  // plotted and each shown line's value; empty when no cycle is plotted
  // within a few seconds of it.
  QString hover_text(ChartQuantity q, int64_t ms) const;
  // The timeline rows marked on the charts between two times: their indexes
  // in the recorder's timeline.
  std::vector<std::size_t> marks_between(int64_t from_ms, int64_t to_ms) const;
  const TelemetryRecorder* recorder() const { return recorder_; }
  // Tells that a mark was clicked.
  void pick_row(std::size_t row) { emit row_picked(row); }

  // The model behind each chart (for the window and its tests).
  QList<QPointF> points(ChartQuantity q, int line) const;
  QList<QPointF> dots(int port) const;
  QChart* chart(ChartQuantity q) const;
  ChartView* view(ChartQuantity q) const;
  QLineSeries* legend_series(ChartQuantity q, int line) const;
  QDateTimeAxis* time_axis(ChartQuantity q) const;
  QValueAxis* value_axis(ChartQuantity q) const;
  ChartLegend& legend() const { return *legend_; }
  QPushButton& live_button() const { return *live_button_; }
  int line_count(ChartQuantity q) const { return q == ChartQuantity::kWatts ? kLineCount : kPortCount; }
  // A chart's plot area changed (its view was resized).
  void plot_area_changed();
  // How far the time axis moves at once while live, ms.
  int64_t step_ms() const;
  bool drawn_roughly() const { return rough_; }

 signals:
  void row_picked(std::size_t row);

 private:
  // A line in three parts, each beginning with the last point of the one
  // before: the body (the points up to the latest change of the span), the
  // recent points and the tail of the last few, which each cycle adds to.
  // Every few cycles the tail moves on into the recent part. The body and the
  // recent part are kept as pictures while they stand, so that a cycle
  // draws the few points of the tail afresh, not every dash of the span.
  struct Line {
    QLineSeries* body = nullptr;
    QLineSeries* recent = nullptr;
    QLineSeries* tail = nullptr;
    QScatterSeries* dots = nullptr;  // a port's voltage only, and its newest ones:
    QScatterSeries* dots_tail = nullptr;
    qreal body_length = 0;  // pixels, for the dashes of the parts after it
    std::vector<QGraphicsItem*> kept;  // the items of the parts kept as pictures
    SlidingExtremes extremes;
  };
  struct Plot {
    ChartView* view = nullptr;
    QChart* chart = nullptr;
    std::vector<Line> lines;
    QDateTimeAxis* time_axis = nullptr;
    QValueAxis* value_axis = nullptr;
    std::optional<AxisRange> shown_range;
  };

  void build_plot(Plot& plot, ChartQuantity q, bool time_title);
  // The dashes of a line's recent part and tail go on where those of the
  // part before ended, as in one line drawn whole: their pens start where the
  // length of the line before them ends on the plot.
  void continue_dashes(const Plot& plot, Line& line, int l, bool body_moved);
  void continue_all_dashes();
  // Drops the pictures kept of the lines of `plot`: they were drawn for a plot
  // area, a time and a value range, a pen; when one of them changes they go.
  static void drop_pictures(Plot& plot);
  void held_changed();
  // The axes and the lines for the span as it stands now.
  void show_span_now();
  void set_time_range();
  // The value axes follow the points on show; true when one moved.
  bool fit_values();
  void marks_changed_near(int64_t ms);
  // What changed in the span, cursors or marks is drawn again.
  void overlays_changed();
  void show_cursor_text();
  // A move of exploring: drawn roughly now, in full once the moves rest.
  void moving();
  void set_rough(bool rough);
  int64_t window_ms() const { return int64_t{window_minutes_} * 60 * 1000; }

  ChartLegend* legend_ = nullptr;
  QPushButton* live_button_ = nullptr;
  QLabel* cursor_readout_ = nullptr;
  std::array<Plot, kChartQuantityCount> plots_;
  std::bitset<kLineCount> hidden_;
  std::array<std::optional<int64_t>, kCursorCount> cursors_;
  const TelemetryRecorder* recorder_ = nullptr;  // the latest one shown
  int window_minutes_ = kDefaultWindowMinutes;
  TimeSpan span_;
  QTimer* refine_timer_ = nullptr;
  bool rough_ = false;  // the lines drawn plain and unsmoothed while moving
};

// Milliseconds since the epoch, as the charts' time axes count.
int64_t chart_ms(std::chrono::system_clock::time_point time);

}  // namespace qlm
