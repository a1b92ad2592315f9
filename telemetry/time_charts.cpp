#include "time_charts.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsItem>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QPushButton>
#include <QTimer>
#include <QScatterSeries>
#include <QShortcut>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "chart_legend.h"
#include "chart_style.h"
#include "chart_view.h"

namespace qlm {

namespace {

// The time axis' labels while live: every 10 s, every minute, every 10
// minutes. The axis moves by one label's interval at once (the hour's by half
// of one), so that its ends, and with them the labels, stand on round times.
constexpr int64_t kLabelIntervalMs(int window_minutes) {
  return window_minutes <= 1 ? 10'000 : window_minutes <= 10 ? 60'000 : 600'000;
}
// Labels on a span the user chose: about this many.
constexpr int kExploredTicks = 7;
// A zoom or a pan draws its frames roughly, and the lines in full once no
// frame came for this long, ms.
constexpr int kRefineAfterMs = 200;
// Room above the top tick, a part of the axis' span (some 8 pixels in a plot of 120).
constexpr double kTopPad = 0.07;
// The points a tail holds before they move on into the recent part of their
// line: a cycle redraws the tail, every this many cycles the recent part.
constexpr qsizetype kTailPoints = 8;
// Hovering and the cursors find a cycle this close, or none.
constexpr int64_t kHoverReachMs = 5'000;

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QString axis_title(ChartQuantity q) {
  switch (q) {
    case ChartQuantity::kVoltsRunning: return QStringLiteral("Voltage (V)");
    case ChartQuantity::kMilliampsRunning: return QStringLiteral("Current (mA)");
    case ChartQuantity::kDegreesC: return QStringLiteral("Temp. (\u00B0C)");  // short enough for a low chart
    case ChartQuantity::kWatts: return QStringLiteral("Power (W)");
  }
  return {};
}

// Decimals of a value in the hover text.
int hover_decimals(ChartQuantity q) {
  return q == ChartQuantity::kVoltsRunning || q == ChartQuantity::kWatts ? 2 : 1;
}

// A pen of one pixel or less as a cosmetic one (width 0): drawn alike.
QPen hairline(QPen pen) {
  if (pen.widthF() <= 1) pen.setWidthF(0);
  return pen;
}

QDateTime at_ms(int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms); }

bool searching(const CycleSample& s, int port) { return (s.searching_ports >> port) & 1u; }

// What line `line` of chart `q` plots for cycle `i`, and in `dot` a
// searching port's detection voltage.
qreal line_value(const TelemetryRecorder& recorder, std::size_t i, ChartQuantity q, int line,
                 std::optional<qreal>& dot) {
  dot.reset();
  if (line == TimeCharts::kTotalLine) return recorder.total_watts(i);
  const qreal value = recorder.value(i, q, line);
  if (q == ChartQuantity::kVoltsRunning && searching(recorder.history()[i], line)) {
    dot = value;
    return 0;  // no running voltage
  }
  return value;
}

// The first cycle of the history at or after `ms` (the history is in time order).
std::size_t first_at_or_after(const RingBuffer<CycleSample>& history, int64_t ms) {
  std::size_t lo = 0, hi = history.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (chart_ms(history[mid].time) < ms) lo = mid + 1; else hi = mid;
  }
  return lo;
}

// The measured cycle nearest `ms` within kHoverReachMs, if any.
std::optional<std::size_t> nearest_measured(const RingBuffer<CycleSample>& history, int64_t ms) {
  const std::size_t at = first_at_or_after(history, ms);
  std::optional<std::size_t> best;
  auto consider = [&](std::size_t i) {
    if (!history[i].measured) return;
    const int64_t distance = std::abs(chart_ms(history[i].time) - ms);
    if (distance <= kHoverReachMs && (!best || distance < std::abs(chart_ms(history[*best].time) - ms))) best = i;
  };
  for (std::size_t i = at; i < history.size() && chart_ms(history[i].time) - ms <= kHoverReachMs; ++i) consider(i);
  for (std::size_t i = at; i > 0 && ms - chart_ms(history[i - 1].time) <= kHoverReachMs; --i) consider(i - 1);
  return best;
}

// `points` (in time order) with, of those in one column `width` ms wide,
// only the lowest and the highest, in their order: the line's outline at
// one point a pixel or two.
QList<QPointF> column_extremes(const QList<QPointF>& points, qreal width) {
  if (points.size() <= 2 || !(width > 0)) return points;
  QList<QPointF> out;
  out.reserve(points.size());
  qsizetype i = 0;
  while (i < points.size()) {
    const qreal column = std::floor(points[i].x() / width);
    qsizetype low = i, high = i, j = i;
    for (; j < points.size() && std::floor(points[j].x() / width) == column; ++j) {
      if (points[j].y() < points[low].y()) low = j;
      if (points[j].y() > points[high].y()) high = j;
    }
    out.append(points[std::min(low, high)]);
    if (low != high) out.append(points[std::max(low, high)]);
    i = j;
  }
  return out;
}

QString time_text(int64_t ms) { return at_ms(ms).toString(QStringLiteral("HH:mm:ss.zzz")); }

QString duration_text(int64_t ms) {
  const double seconds = static_cast<double>(ms) / 1000.0;
  if (std::abs(seconds) < 120) return QStringLiteral("%1 s").arg(seconds, 0, 'f', 1);
  return QStringLiteral("%1 min").arg(seconds / 60.0, 0, 'f', 2);
}

}  // namespace

int64_t chart_ms(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

TimeCharts::TimeCharts(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* top = new QHBoxLayout;
  top->setContentsMargins(ChartView::kLeftRoom - 8, 2, 4, 2);
  legend_ = new ChartLegend(this);
  live_button_ = new QPushButton(QStringLiteral("Live"), this);
  live_button_->setObjectName(QStringLiteral("live"));
  live_button_->setAutoDefault(false);
  live_button_->setToolTip(QStringLiteral("Follow the newest cycles again (End)"));
  top->addWidget(legend_, 1);
  top->addWidget(live_button_);
  layout->addLayout(top);
  cursor_readout_ = new QLabel(this);
  cursor_readout_->setObjectName(QStringLiteral("cursor_readout"));
  cursor_readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  cursor_readout_->setContentsMargins(ChartView::kLeftRoom - 4, 0, 4, 2);
  cursor_readout_->hide();
  layout->addWidget(cursor_readout_);
  for (ChartQuantity q : kChartQuantities) {
    Plot& plot = plots_[static_cast<std::size_t>(q)];
    build_plot(plot, q, q == kChartQuantities.back());
    layout->addWidget(plot.view, 1);
  }
  setFocusPolicy(Qt::ClickFocus);
  connect(legend_, &ChartLegend::toggled, this, [this](int l, bool on) { set_line_visible(l, on); });
  connect(live_button_, &QPushButton::clicked, this, [this] { go_live(); });
  // End, wherever the focus is among the charts (a chart clicked has it).
  auto* end = new QShortcut(QKeySequence(Qt::Key_End), this);
  end->setContext(Qt::WidgetWithChildrenShortcut);
  connect(end, &QShortcut::activated, this, [this] { go_live(); });
  span_.set_window(window_ms(), step_ms());
  span_.set_held(QDateTime::currentMSecsSinceEpoch(), QDateTime::currentMSecsSinceEpoch());
  span_.go_live();
  set_time_range();
  fit_values();
  live_button_->setEnabled(false);
  // The lines are drawn in full again once the mouse rests.
  refine_timer_ = new QTimer(this);
  refine_timer_->setSingleShot(true);
  refine_timer_->setInterval(kRefineAfterMs);
  connect(refine_timer_, &QTimer::timeout, this, [this] {
    set_rough(false);
    show_span_now();  // every point again, not two a column
  });
}

TimeCharts::~TimeCharts() = default;

void TimeCharts::build_plot(Plot& plot, ChartQuantity q, bool time_title) {
  plot.chart = new QChart;
  plot.chart->setTitle(qs(chart_title(q)));
  plot.chart->setMargins(QMargins(0, 0, 0, 0));
  plot.chart->setBackgroundRoundness(0);
  plot.chart->legend()->hide();  // one legend for the four, above them

  plot.time_axis = new QDateTimeAxis;
  plot.time_axis->setFormat(QStringLiteral("HH:mm:ss"));
  plot.time_axis->setTickCount(7);
  if (time_title) plot.time_axis->setTitleText(QStringLiteral("Time of day (hh:mm:ss)"));
  plot.value_axis = new QValueAxis;
  plot.value_axis->setTitleText(axis_title(q));
  plot.value_axis->setTickType(QValueAxis::TicksDynamic);
  plot.chart->addAxis(plot.time_axis, Qt::AlignBottom);
  plot.chart->addAxis(plot.value_axis, Qt::AlignLeft);
  // Hairlines: the rasteriser draws them as the theme's one-pixel pens, and
  // the scene finds their bounds without stroking an outline each time it
  // looks for what to repaint.
  for (QAbstractAxis* axis : std::initializer_list<QAbstractAxis*>{plot.time_axis, plot.value_axis}) {
    axis->setGridLinePen(hairline(axis->gridLinePen()));
    axis->setMinorGridLinePen(hairline(axis->minorGridLinePen()));
    axis->setLinePen(hairline(axis->linePen()));
  }

  // Returns the scene item the chart made to draw `series`.
  auto attach = [&](QXYSeries* series) {
    const QList<QGraphicsItem*> before = plot.chart->childItems();
    plot.chart->addSeries(series);
    series->attachAxis(plot.time_axis);
    series->attachAxis(plot.value_axis);
    for (QGraphicsItem* item : plot.chart->childItems())
      if (!before.contains(item)) return item;
    return static_cast<QGraphicsItem*>(nullptr);
  };
  plot.lines.resize(static_cast<std::size_t>(line_count(q)));
  for (int l = 0; l < line_count(q); ++l) {
    Line& line = plot.lines[static_cast<std::size_t>(l)];
    for (QLineSeries** part : {&line.body, &line.recent, &line.tail}) {
      *part = new QLineSeries;
      (*part)->setName(line_name(l));
      (*part)->setPen(line_pen(l));
      QGraphicsItem* item = attach(*part);
      // A line's item draws its whole path whenever any part of it is
      // repainted: the body and the recent part are kept as pictures in
      // device pixels, which the item makes anew whenever it changes.
      if (item && part != &line.tail) {
        item->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
        line.kept.push_back(item);
      }
    }
    if (q == ChartQuantity::kVoltsRunning) {
      for (QScatterSeries** part : {&line.dots, &line.dots_tail}) {
        *part = new QScatterSeries;
        (*part)->setName(line_name(l) + QStringLiteral(" detection"));
        (*part)->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        (*part)->setMarkerSize(2.5);
        QColor faint = line_colour(l);
        faint.setAlphaF(0.6);
        (*part)->setColor(faint);
        (*part)->setBorderColor(Qt::transparent);
        attach(*part);
      }
    }
  }
  plot.view = new ChartView(plot.chart, *this, q, time_title, this);
}

void TimeCharts::set_line_visible(int l, bool visible) {
  hidden_[static_cast<std::size_t>(l)] = !visible;
  for (ChartQuantity q : kChartQuantities) {
    if (l >= line_count(q)) continue;
    const Line& line = plots_[static_cast<std::size_t>(q)].lines[static_cast<std::size_t>(l)];
    for (QXYSeries* part : std::initializer_list<QXYSeries*>{line.body, line.recent, line.tail, line.dots, line.dots_tail})
      if (part) part->setVisible(visible);
  }
  legend_->show_state(l, visible);
  fit_values();
  show_cursor_text();
}

int64_t TimeCharts::step_ms() const {
  const int64_t interval = kLabelIntervalMs(window_minutes_);
  return window_minutes_ > 10 ? interval / 2 : interval;
}

void TimeCharts::set_time_range() {
  // Live, a tick at every label interval from one round time to another;
  // explored, some ticks evenly between the ends chosen.
  const int ticks = span_.live() ? static_cast<int>(span_.span() / kLabelIntervalMs(window_minutes_)) + 1
                                 : kExploredTicks;
  const QString format = span_.span() < 60'000 ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss");
  for (Plot& plot : plots_) {
    if (plot.time_axis->tickCount() != ticks) plot.time_axis->setTickCount(ticks);
    if (plot.time_axis->format() != format) plot.time_axis->setFormat(format);
    plot.time_axis->setRange(at_ms(span_.start()), at_ms(span_.end()));
  }
}

bool TimeCharts::fit_values() {
  bool changed = false;
  for (Plot& plot : plots_) {
    std::optional<double> low, high;
    for (std::size_t l = 0; l < plot.lines.size(); ++l) {
      SlidingExtremes& extremes = plot.lines[l].extremes;
      extremes.expire_before(span_.start());
      if (extremes.empty() || hidden_[l]) continue;
      low = low ? std::min(*low, extremes.min()) : extremes.min();
      high = high ? std::max(*high, extremes.max()) : extremes.max();
    }
    const AxisRange range = low ? settle_range(plot.shown_range, *low, *high) : AxisRange{};
    if (!plot.shown_range || !(*plot.shown_range == range)) {
      plot.value_axis->setLabelFormat(QStringLiteral("%.%1f").arg(step_decimals(range.step)));
      plot.value_axis->setTickAnchor(range.low);
      plot.value_axis->setTickInterval(range.step);
      // A little room above the top tick: a label that would stand out of
      // the plot area at all is not drawn.
      plot.value_axis->setRange(range.low, range.high + (range.high - range.low) * kTopPad);
      plot.shown_range = range;
      drop_pictures(plot);
      changed = true;
    }
  }
  return changed;
}

void TimeCharts::held_changed() {
  const RingBuffer<CycleSample>& history = recorder_->history();
  if (history.empty()) {
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    span_.set_held(now, now);
  } else {
    span_.set_held(chart_ms(history[0].time), chart_ms(history.back().time));
  }
}

void TimeCharts::show_span_now() {
  const int64_t start = span_.start(), end = span_.end();
  struct Lists {
    QList<QPointF> line, dots;
  };
  std::array<std::array<Lists, kLineCount>, kChartQuantityCount> lists;
  for (Plot& plot : plots_) {
    for (Line& line : plot.lines) line.extremes.clear();
    plot.shown_range.reset();
  }
  if (recorder_) {
    const RingBuffer<CycleSample>& history = recorder_->history();
    // One cycle either side of the span as well, so that the lines reach its
    // edges; the extremes are those of the cycles inside.
    std::size_t first = first_at_or_after(history, start);
    if (first > 0) --first;
    std::size_t last = first_at_or_after(history, end + 1);
    if (last < history.size()) ++last;
    for (auto& per_line : lists)
      for (Lists& l : per_line) l.line.reserve(static_cast<qsizetype>(last - first));
    for (std::size_t i = first; i < last; ++i) {
      if (!history[i].measured) continue;
      const int64_t ms = chart_ms(history[i].time);
      const bool inside = ms >= start && ms <= end;
      for (ChartQuantity q : kChartQuantities) {
        const auto qi = static_cast<std::size_t>(q);
        for (int l = 0; l < line_count(q); ++l) {
          std::optional<qreal> dot;
          const QPointF point(static_cast<qreal>(ms), line_value(*recorder_, i, q, l, dot));
          Lists& out = lists[qi][static_cast<std::size_t>(l)];
          SlidingExtremes& extremes = plots_[qi].lines[static_cast<std::size_t>(l)].extremes;
          out.line.append(point);
          if (inside) extremes.add(ms, point.y());
          if (dot) {
            out.dots.append(QPointF(point.x(), *dot));
            if (inside) extremes.add(ms, *dot);
          }
        }
      }
    }
  }
  // Emptied while the axes move, so that each line is laid out once, with its new points.
  for (Plot& plot : plots_)
    for (Line& line : plot.lines)
      for (QXYSeries* part : std::initializer_list<QXYSeries*>{line.body, line.recent, line.tail, line.dots, line.dots_tail})
        if (part) part->clear();
  set_time_range();
  for (Plot& plot : plots_) drop_pictures(plot);
  for (std::size_t qi = 0; qi < plots_.size(); ++qi)
    for (std::size_t l = 0; l < plots_[qi].lines.size(); ++l) {
      Line& line = plots_[qi].lines[l];
      // Drawn roughly, a line keeps two points a column of two pixels at most.
      const qreal columns = std::max<qreal>(plots_[qi].chart->plotArea().width() / 2, 1);
      const QList<QPointF> points = rough_ ? column_extremes(lists[qi][l].line, static_cast<qreal>(span_.span()) / columns)
                                           : lists[qi][l].line;
      line.body->replace(points);
      const QList<QPointF> last = points.isEmpty() ? QList<QPointF>{} : QList<QPointF>{points.back()};
      line.recent->replace(last);
      line.tail->replace(last);
      if (line.dots) line.dots->replace(lists[qi][l].dots);
    }
  fit_values();
  continue_all_dashes();
  live_button_->setEnabled(!span_.live());
  overlays_changed();
}

void TimeCharts::add(const TelemetryRecorder& recorder) {
  recorder_ = &recorder;
  const RingBuffer<CycleSample>& history = recorder.history();
  if (history.empty()) return;
  held_changed();
  if (span_.follow()) return show_span_now();
  const std::size_t i = history.size() - 1;
  if (!span_.live()) {
    // A held span changes only when its lines ran up to the newest cycle before.
    if (i == 0 || chart_ms(history[i - 1].time) <= span_.end()) show_span_now();
    return;
  }
  if (!history[i].measured) return;
  const int64_t ms = chart_ms(history[i].time);
  for (ChartQuantity q : kChartQuantities) {
    Plot& plot = plots_[static_cast<std::size_t>(q)];
    for (int l = 0; l < line_count(q); ++l) {
      Line& line = plot.lines[static_cast<std::size_t>(l)];
      std::optional<qreal> dot;
      const QPointF point(static_cast<qreal>(ms), line_value(recorder, i, q, l, dot));
      // An empty line starts in its body, so that the other parts always join on.
      if (line.body->count() == 0) {
        line.body->append(point);
        line.recent->append(point);
      }
      line.tail->append(point);
      if (line.tail->count() > kTailPoints) {
        QList<QPointF> recent = line.recent->points();
        const QList<QPointF> tail = line.tail->points();
        for (qsizetype t = 1; t < tail.size(); ++t) recent.append(tail[t]);
        line.recent->replace(recent);
        line.tail->replace(QList<QPointF>{recent.back()});
        continue_dashes(plot, line, l, false);
      }
      line.extremes.add(ms, point.y());
      if (dot) {
        line.dots_tail->append(point.x(), *dot);
        line.extremes.add(ms, *dot);
      }
    }
  }
  if (fit_values()) continue_all_dashes();
  marks_changed_near(ms);
}

void TimeCharts::rebuild(const TelemetryRecorder& recorder) {
  recorder_ = &recorder;
  held_changed();
  if (span_.live()) span_.go_live();
  show_span_now();
}

void TimeCharts::set_window_minutes(int minutes, const TelemetryRecorder& recorder) {
  window_minutes_ = minutes;
  span_.set_window(window_ms(), step_ms());
  refine_timer_->stop();
  set_rough(false);
  rebuild(recorder);
}

void TimeCharts::go_live() {
  span_.go_live();
  refine_timer_->stop();
  set_rough(false);
  show_span_now();
}

void TimeCharts::zoom_about(int64_t at_ms, double factor) {
  span_.zoom_about(at_ms, factor);
  moving();
}

void TimeCharts::pan_by(int64_t ms) {
  span_.pan_by(ms);
  moving();
}

void TimeCharts::show_span(int64_t from_ms, int64_t to_ms) {
  span_.show(from_ms, to_ms);
  moving();
}

void TimeCharts::moving() {
  // A frame of a zoom or a pan, drawn quickly: a wheel or a drag brings many.
  refine_timer_->start();
  set_rough(true);
  show_span_now();
}

void TimeCharts::set_rough(bool rough) {
  if (rough == rough_) return;
  rough_ = rough;
  for (Plot& plot : plots_) {
    plot.view->setRenderHint(QPainter::Antialiasing, !rough);
    for (std::size_t l = 0; l < plot.lines.size(); ++l) {
      // Rough: a plain line of one pixel in the line's colour, which the
      // rasteriser draws many times faster than a smoothed dashed one.
      QPen pen = line_pen(static_cast<int>(l));
      if (rough) pen = QPen(pen.color(), 0);
      for (QLineSeries* part : {plot.lines[l].body, plot.lines[l].recent, plot.lines[l].tail}) part->setPen(pen);
    }
    drop_pictures(plot);
  }
  if (!rough) continue_all_dashes();
}


void TimeCharts::set_cursor(int which, std::optional<int64_t> at_ms) {
  cursors_[static_cast<std::size_t>(which)] = at_ms;
  show_cursor_text();
  overlays_changed();
}

void TimeCharts::place_cursor(int64_t at_ms) {
  int which = 0;
  if (cursors_[0] && !cursors_[1]) which = 1;
  else if (cursors_[0] && cursors_[1]) which = std::abs(*cursors_[0] - at_ms) <= std::abs(*cursors_[1] - at_ms) ? 0 : 1;
  set_cursor(which, at_ms);
}

void TimeCharts::point_at(int64_t at_ms) {
  if (at_ms < span_.start() || at_ms > span_.end()) {
    span_.show(at_ms - span_.span() / 2, at_ms + span_.span() / 2);
    show_span_now();
  }
  set_cursor(0, at_ms);
}

QString TimeCharts::cursor_text() const {
  if (!recorder_ || (!cursors_[0] && !cursors_[1])) return {};
  const RingBuffer<CycleSample>& history = recorder_->history();
  std::array<std::optional<std::size_t>, kCursorCount> at;
  QStringList head;
  for (int c = 0; c < kCursorCount; ++c)
    if (cursors_[static_cast<std::size_t>(c)]) {
      at[static_cast<std::size_t>(c)] = nearest_measured(history, *cursors_[static_cast<std::size_t>(c)]);
      head << QStringLiteral("%1 %2").arg(cursor_name(c), time_text(*cursors_[static_cast<std::size_t>(c)]));
    }
  if (cursors_[0] && cursors_[1]) head << QStringLiteral("B\u2212A %1").arg(duration_text(*cursors_[1] - *cursors_[0]));
  QStringList lines{head.join(QStringLiteral("   "))};
  for (ChartQuantity q : kChartQuantities) {
    QStringList parts;
    for (int l = 0; l < line_count(q); ++l) {
      if (!line_visible(l)) continue;
      std::array<std::optional<qreal>, kCursorCount> v;
      for (int c = 0; c < kCursorCount; ++c)
        if (const auto i = at[static_cast<std::size_t>(c)]) {
          std::optional<qreal> dot;
          const qreal value = line_value(*recorder_, *i, q, l, dot);
          v[static_cast<std::size_t>(c)] = dot ? *dot : value;
        }
      const int d = hover_decimals(q);
      auto shown = [&](const std::optional<qreal>& x) { return x ? QString::number(*x, 'f', d) : QStringLiteral("\u2013"); };
      QString part = line_name(l) + QLatin1Char(' ');
      if (cursors_[0] && cursors_[1]) {
        part += shown(v[0]) + QStringLiteral("\u2192") + shown(v[1]);
        if (v[0] && v[1]) part += QStringLiteral(" (\u0394%1)").arg(*v[1] - *v[0], 0, 'f', d);
      } else {
        part += shown(cursors_[0] ? v[0] : v[1]);
      }
      parts << part;
    }
    lines << QStringLiteral("%1 (%2): %3").arg(qs(chart_title(q)), qs(chart_unit(q)), parts.join(QStringLiteral("; ")));
  }
  return lines.join(QLatin1Char('\n'));
}

void TimeCharts::show_cursor_text() {
  const QString text = cursor_text();
  cursor_readout_->setText(text);
  cursor_readout_->setVisible(!text.isEmpty());
}

void TimeCharts::overlays_changed() {
  for (Plot& plot : plots_)
    if (plot.view) plot.view->viewport()->update();
}

QString TimeCharts::hover_text(ChartQuantity q, int64_t ms) const {
  if (!recorder_ || ms < span_.start() || ms > span_.end()) return {};
  const std::optional<std::size_t> best = nearest_measured(recorder_->history(), ms);
  if (!best) return {};
  QStringList lines{at_ms(chart_ms(recorder_->history()[*best].time)).toString(QStringLiteral("HH:mm:ss"))};
  for (int l = 0; l < line_count(q); ++l) {
    if (!line_visible(l)) continue;
    std::optional<qreal> dot;
    const qreal value = line_value(*recorder_, *best, q, l, dot);
    QString text = QStringLiteral("%1: %2 %3")
                       .arg(line_name(l))
                       .arg(dot ? *dot : value, 0, 'f', hover_decimals(q))
                       .arg(qs(chart_unit(q)));
    if (dot) text += QStringLiteral(" (detection)");
    lines << text;
  }
  return lines.join(QLatin1Char('\n'));
}

std::vector<std::size_t> TimeCharts::marks_between(int64_t from_ms, int64_t to_ms) const {
  std::vector<std::size_t> rows;
  if (!recorder_) return rows;
  const EventTimeline& timeline = recorder_->timeline();
  // The rows are in time order: the first at or after `from_ms`, found by halving.
  std::size_t lo = 0, hi = timeline.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (chart_ms(timeline[mid].time) < from_ms) lo = mid + 1; else hi = mid;
  }
  for (std::size_t i = lo; i < timeline.size() && chart_ms(timeline[i].time) <= to_ms; ++i)
    if (timeline[i].marked) rows.push_back(i);
  return rows;
}

QList<QPointF> TimeCharts::points(ChartQuantity q, int l) const {
  const Line& line = plots_[static_cast<std::size_t>(q)].lines[static_cast<std::size_t>(l)];
  QList<QPointF> all = line.body->points();
  for (const QLineSeries* part : {line.recent, line.tail}) {
    const QList<QPointF> more = part->points();
    for (qsizetype i = all.isEmpty() ? 0 : 1; i < more.size(); ++i) all.append(more[i]);
  }
  return all;
}

QList<QPointF> TimeCharts::dots(int port) const {
  const Line& line = plots_[static_cast<std::size_t>(ChartQuantity::kVoltsRunning)].lines[static_cast<std::size_t>(port)];
  return line.dots->points() + line.dots_tail->points();
}

namespace {

// The length on the plot of the line through `points`, pixels.
qreal drawn_length(const QList<QPointF>& points, const QRectF& plot, const QDateTimeAxis& x, const QValueAxis& y) {
  const qreal x0 = static_cast<qreal>(x.min().toMSecsSinceEpoch());
  const qreal x_span = std::max<qreal>(static_cast<qreal>(x.max().toMSecsSinceEpoch()) - x0, 1);
  const qreal y_span = std::max<qreal>(y.max() - y.min(), 1e-12);
  qreal length = 0;
  for (qsizetype i = 1; i < points.size(); ++i) {
    const qreal dx = (points[i].x() - points[i - 1].x()) / x_span * plot.width();
    const qreal dy = (points[i].y() - points[i - 1].y()) / y_span * plot.height();
    length += std::sqrt(dx * dx + dy * dy);
  }
  return length;
}

void set_dash_offset(QLineSeries* part, qreal offset) {
  QPen pen = part->pen();
  if (pen.style() != Qt::CustomDashLine || pen.dashOffset() == offset) return;
  pen.setDashOffset(offset);
  part->setPen(pen);
}

}  // namespace

void TimeCharts::continue_dashes(const Plot& plot, Line& line, int, bool body_moved) {
  const QRectF area = plot.chart->plotArea();
  if (body_moved) line.body_length = drawn_length(line.body->points(), area, *plot.time_axis, *plot.value_axis);
  const qreal recent = drawn_length(line.recent->points(), area, *plot.time_axis, *plot.value_axis);
  const qreal width = std::max<qreal>(line.body->pen().widthF(), 1);
  // Dash offsets count in pen widths.
  set_dash_offset(line.recent, line.body_length / width);
  set_dash_offset(line.tail, (line.body_length + recent) / width);
}

void TimeCharts::drop_pictures(Plot& plot) {
  // The scene redraws a kept picture when its item says it changed; a line's
  // item does not always say so when the plot moves under it.
  for (Line& line : plot.lines)
    for (QGraphicsItem* item : line.kept) {
      item->setCacheMode(QGraphicsItem::NoCache);
      item->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    }
}

void TimeCharts::plot_area_changed() {
  for (Plot& plot : plots_) drop_pictures(plot);
  continue_all_dashes();
}

void TimeCharts::continue_all_dashes() {
  for (Plot& plot : plots_)
    for (std::size_t l = 0; l < plot.lines.size(); ++l) continue_dashes(plot, plot.lines[l], static_cast<int>(l), true);
}

void TimeCharts::marks_changed_near(int64_t ms) {
  // A new mark stands at the right end: the strip of its triangle above the
  // plot is drawn again (the lines' own changes repaint theirs).
  if (marks_between(ms, ms).empty()) return;
  for (Plot& plot : plots_) {
    if (!plot.view) continue;
    const QRectF area = plot.view->mapFromScene(plot.chart->mapToScene(plot.chart->plotArea())).boundingRect();
    const int x = static_cast<int>(plot.view->x_of(ms));
    plot.view->viewport()->update(QRect(x - 6, static_cast<int>(area.top()) - ChartView::kMarkSize - 2, 12, ChartView::kMarkSize + 3));
  }
}

QChart* TimeCharts::chart(ChartQuantity q) const { return plots_[static_cast<std::size_t>(q)].chart; }
ChartView* TimeCharts::view(ChartQuantity q) const { return plots_[static_cast<std::size_t>(q)].view; }
QLineSeries* TimeCharts::legend_series(ChartQuantity q, int l) const {
  return plots_[static_cast<std::size_t>(q)].lines[static_cast<std::size_t>(l)].body;
}
QDateTimeAxis* TimeCharts::time_axis(ChartQuantity q) const {
  return plots_[static_cast<std::size_t>(q)].time_axis;
}
QValueAxis* TimeCharts::value_axis(ChartQuantity q) const {
  return plots_[static_cast<std::size_t>(q)].value_axis;
}

}  // namespace qlm
