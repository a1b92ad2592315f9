#include "time_charts.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsItem>
#include <QGraphicsLineItem>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPixmapCache>
#include <QResizeEvent>
#include <QScatterSeries>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <functional>

namespace qlm {

namespace {

// Four colours that the common colour-vision deficiencies keep apart
// (Okabe and Ito): blue, orange, bluish green, reddish purple; the total black.
const std::array<QColor, TimeCharts::kLineCount> kLineColours{
    QColor(0x00, 0x72, 0xB2), QColor(0xE6, 0x9F, 0x00), QColor(0x00, 0x9E, 0x73), QColor(0xCC, 0x79, 0xA7),
    QColor(0x00, 0x00, 0x00)};
// Dash patterns in pen widths: port 1 solid (drawn first, beneath the others,
// and seen through their gaps), port 2 dashed, port 3 dotted, port 4
// dash-dotted; the total solid and wider.
const std::array<QList<qreal>, TimeCharts::kLineCount> kLineDashes{
    QList<qreal>{}, QList<qreal>{5, 3}, QList<qreal>{1.2, 2.4}, QList<qreal>{6, 2, 1.2, 2}, QList<qreal>{}};
constexpr qreal kLineWidth = 2.0;
constexpr qreal kTotalWidth = 2.5;

// Room left of the plot for the value labels and the axis title, right of it
// for the legend: the same in every chart, so the plots line up on the time
// axis; the lowest chart also has the time axis' title below.
constexpr int kLeftRoom = 78;
constexpr int kRightRoom = 92;
constexpr int kTopRoom = 30;
constexpr int kBottomRoom = 30;
constexpr int kTimeTitleRoom = 18;

// The time axis' labels: every 10 s, every minute, every 10 minutes. The
// axis moves by one label's interval at once (the hour's by half of one), so
// that its ends, and with them the labels, stand on round times of the clock.
constexpr int64_t kLabelIntervalMs(int window_minutes) {
  return window_minutes <= 1 ? 10'000 : window_minutes <= 10 ? 60'000 : 600'000;
}
// Room above the top tick, a part of the axis' span (some 8 pixels in a plot of 120).
constexpr double kTopPad = 0.07;
// The points a tail holds before they move on into the middle part of their
// line: a cycle redraws and re-measures the tail, every this many cycles the
// middle part.
constexpr qsizetype kTailPoints = 8;
// Hovering finds a cycle this close to the pointer, or none.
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

QString line_name(int line) {
  return line == TimeCharts::kTotalLine ? QStringLiteral("Total") : QStringLiteral("Port %1").arg(line + 1);
}

// The grid and tick lines under `item` (made anew when the axes change) kept
// as pictures: an antialiased line walks all its pixels, also when a cycle
// repaints a strip a few pixels wide of it.
void keep_grid_as_pictures(QGraphicsItem* item) {
  for (QGraphicsItem* child : item->childItems()) {
    if (child->type() == QGraphicsLineItem::Type && child->cacheMode() == QGraphicsItem::NoCache)
      child->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    keep_grid_as_pictures(child);
  }
}

// A view whose plot area has fixed margins, whose legend stands right of it,
// and which tells what is under the pointer.
class AlignedChartView final : public QChartView {
 public:
  AlignedChartView(QChart* chart, QWidget* parent, int bottom_room, std::function<QString(int64_t)> hover)
      : QChartView(chart, parent), bottom_room_(bottom_room), hover_(std::move(hover)) {
    setMouseTracking(true);
    // A cycle changes the strip of the tails: one rectangle around it is
    // cheaper to clip to than the handful of small ones of each change.
    setViewportUpdateMode(QGraphicsView::BoundingRectViewportUpdate);
    // The axes make their grid anew when their range or ticks change: then
    // (and at the next paint, for lines their layout makes late) the new
    // lines are set to be kept as pictures.
    auto regrid = [this] { grid_walks_ = 2; };
    for (QAbstractAxis* axis : chart->axes()) {
      if (auto* values = qobject_cast<QValueAxis*>(axis)) {
        connect(values, &QValueAxis::rangeChanged, this, regrid);
        connect(values, &QValueAxis::tickIntervalChanged, this, regrid);
        connect(values, &QValueAxis::tickAnchorChanged, this, regrid);
      } else if (auto* times = qobject_cast<QDateTimeAxis*>(axis)) {
        connect(times, &QDateTimeAxis::rangeChanged, this, regrid);
        connect(times, &QDateTimeAxis::tickCountChanged, this, regrid);
      }
    }
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QChartView::resizeEvent(event);
    grid_walks_ = 2;
    const QSizeF size = chart()->size();
    const qreal height = std::max(10.0, size.height() - kTopRoom - bottom_room_);
    chart()->setPlotArea(
        QRectF(kLeftRoom, kTopRoom, std::max(10.0, size.width() - kLeftRoom - kRightRoom), height));
    // The legend may take the chart's whole height beside the title and the
    // plot, clear of the time labels below: "Watts" has five entries.
    chart()->legend()->setGeometry(
        QRectF(size.width() - kRightRoom + 4, 2, kRightRoom - 8, std::max(10.0, size.height() - bottom_room_ + 4)));
  }
  void paintEvent(QPaintEvent* event) override {
    if (grid_walks_ > 0) {
      --grid_walks_;
      keep_grid_as_pictures(chart());
    }
    QChartView::paintEvent(event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    QChartView::mouseMoveEvent(event);
    const QPointF at = chart()->mapFromScene(mapToScene(event->position().toPoint()));
    const QString text =
        chart()->plotArea().contains(at) ? hover_(static_cast<int64_t>(chart()->mapToValue(at).x())) : QString();
    if (text.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(event->globalPosition().toPoint(), text, this);
  }

 private:
  int bottom_room_;
  std::function<QString(int64_t)> hover_;
  int grid_walks_ = 2;  // paints still to look for new grid lines
};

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

// `body`'s points, then `tail`'s (whose first is the body's last when
// `overlap`), without those before `start`.
QList<QPointF> joined(QList<QPointF> body, const QList<QPointF>& tail, qreal start, bool overlap) {
  for (qsizetype i = overlap && !body.isEmpty() ? 1 : 0; i < tail.size(); ++i) body.append(tail[i]);
  qsizetype old = 0;
  while (old < body.size() && body[old].x() < start) ++old;
  body.remove(0, old);
  return body;
}

// Joins `tail` onto `body` (see joined()); the tail keeps the last point
// when `overlap`.
template <typename Series>
void join(Series* body, Series* tail, qreal start, bool overlap) {
  const QList<QPointF> points = joined(body->points(), tail->points(), start, overlap);
  body->replace(points);
  tail->replace(overlap && !points.isEmpty() ? QList<QPointF>{points.back()} : QList<QPointF>{});
}

}  // namespace

int64_t chart_ms(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

TimeCharts::TimeCharts(QWidget* parent) : QWidget(parent), pixmap_cache_kb_(QPixmapCache::cacheLimit()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (ChartQuantity q : kChartQuantities) {
    Plot& plot = plots_[static_cast<std::size_t>(q)];
    build_plot(plot, q, q == kChartQuantities.back());
    layout->addWidget(plot.view, 1);
  }
  set_time_range(end_for(QDateTime::currentMSecsSinceEpoch()));
  fit_values();
}

TimeCharts::~TimeCharts() { QPixmapCache::setCacheLimit(pixmap_cache_kb_); }

void TimeCharts::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The pictures of the bodies live in the pixmap cache: it holds them
  // besides what it held before, or they would push one another out and be
  // drawn afresh each cycle. 4 bytes a pixel, a few pixels of pen around; a
  // line's body spans the plot at most, its middle part one step (a sixth of
  // the plot at most).
  constexpr double kPicturesALine = 1.0 + 1.0 / 6 + 0.05;
  const qreal ratio = devicePixelRatioF();
  qint64 bytes = 0;
  for (const Plot& plot : plots_) {
    const qreal width = plot.view->width() - kLeftRoom - kRightRoom + 8;
    const qreal height = plot.view->height() - kTopRoom - kBottomRoom + 8;
    if (width > 0 && height > 0)
      bytes += static_cast<qint64>(width * height * ratio * ratio * 4 * kPicturesALine) *
               static_cast<qint64>(plot.lines.size());
  }
  QPixmapCache::setCacheLimit(pixmap_cache_kb_ + static_cast<int>(bytes / 1024));
}

void TimeCharts::build_plot(Plot& plot, ChartQuantity q, bool time_title) {
  plot.chart = new QChart;
  plot.chart->setTitle(qs(chart_title(q)));
  plot.chart->setMargins(QMargins(0, 0, 0, 0));
  plot.chart->setBackgroundRoundness(0);
  QLegend* legend = plot.chart->legend();
  legend->setAlignment(Qt::AlignRight);
  legend->setMarkerShape(QLegend::MarkerShapeFromSeries);
  QFont small = legend->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  legend->setFont(small);
  legend->detachFromChart();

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
    QPen pen(kLineColours[static_cast<std::size_t>(l)]);
    pen.setWidthF(l == kTotalLine ? kTotalWidth : kLineWidth);
    const QList<qreal>& dashes = kLineDashes[static_cast<std::size_t>(l)];
    if (!dashes.isEmpty()) pen.setDashPattern(dashes);
    pen.setCapStyle(Qt::FlatCap);
    for (QLineSeries** part : {&line.line.body, &line.recent, &line.line.tail}) {
      *part = new QLineSeries;
      (*part)->setName(line_name(l));
      (*part)->setPen(pen);
      QGraphicsItem* item = attach(*part);
      // A line's item draws its whole path whenever any part of it is
      // repainted, stroking every dash of the window's points, though a cycle
      // repaints only the strip of the tail. The body changes once a step: it
      // is kept as a picture in device pixels and copied (the tail is a few
      // points, drawn afresh).
      if (item && part != &line.line.tail) item->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    }
    if (q == ChartQuantity::kVoltsRunning) {
      for (QScatterSeries** part : {&line.dots.body, &line.dots.tail}) {
        *part = new QScatterSeries;
        (*part)->setName(line_name(l) + QStringLiteral(" detection"));
        (*part)->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        (*part)->setMarkerSize(2.5);
        QColor faint = kLineColours[static_cast<std::size_t>(l)];
        faint.setAlphaF(0.6);
        (*part)->setColor(faint);
        (*part)->setBorderColor(Qt::transparent);
        attach(*part);
      }
    }
    for (QLegendMarker* marker : legend->markers(line.line.body))
      connect(marker, &QLegendMarker::clicked, this, [this, l] { set_line_visible(l, !line_visible(l)); });
  }
  plot.view = new AlignedChartView(plot.chart, this, kBottomRoom + (time_title ? kTimeTitleRoom : 0),
                                   [this, q](int64_t ms) { return hover_text(q, ms); });
  plot.view->setRenderHint(QPainter::Antialiasing, true);
  plot.view->setObjectName(QStringLiteral("chart(%1)").arg(static_cast<int>(q)));
  for (int l = 0; l < line_count(q); ++l) show_legend_state(l);
}

void TimeCharts::show_legend_state(int l) {
  for (ChartQuantity q : kChartQuantities) {
    Plot& plot = plots_[static_cast<std::size_t>(q)];
    if (l >= line_count(q) || !plot.chart) continue;
    const Line& line = plot.lines[static_cast<std::size_t>(l)];
    QLegend* legend = plot.chart->legend();
    // One entry per line, there even while the line is hidden, dimmed then.
    for (QLegendMarker* marker : legend->markers(line.line.body)) {
      marker->setVisible(true);
      QColor label = legend->labelColor();
      label.setAlphaF(line_visible(l) ? 1.0 : 0.35);
      marker->setLabelBrush(label);
      QPen pen = marker->pen();
      QColor colour = kLineColours[static_cast<std::size_t>(l)];
      colour.setAlphaF(line_visible(l) ? 1.0 : 0.25);
      pen.setColor(colour);
      marker->setPen(pen);
      marker->setBrush(colour);
    }
    for (QXYSeries* other :
         std::initializer_list<QXYSeries*>{line.recent, line.line.tail, line.dots.body, line.dots.tail})
      if (other)
        for (QLegendMarker* marker : legend->markers(other)) marker->setVisible(false);
  }
}

void TimeCharts::set_line_visible(int l, bool visible) {
  hidden_[static_cast<std::size_t>(l)] = !visible;
  for (ChartQuantity q : kChartQuantities) {
    if (l >= line_count(q)) continue;
    const Line& line = plots_[static_cast<std::size_t>(q)].lines[static_cast<std::size_t>(l)];
    for (QXYSeries* series :
         std::initializer_list<QXYSeries*>{line.line.body, line.recent, line.line.tail, line.dots.body, line.dots.tail})
      if (series) series->setVisible(visible);
  }
  show_legend_state(l);
  fit_values();
}

int64_t TimeCharts::step_ms() const {
  const int64_t interval = kLabelIntervalMs(window_minutes_);
  return window_minutes_ > 10 ? interval / 2 : interval;
}

int64_t TimeCharts::end_for(int64_t ms) const {
  const int64_t step = step_ms();
  const int64_t floor = ms - ((ms % step) + step) % step;
  return floor == ms ? ms : floor + step;
}

void TimeCharts::set_time_range(int64_t end_ms) {
  end_ms_ = end_ms;
  const int ticks = static_cast<int>(window_ms() / kLabelIntervalMs(window_minutes_)) + 1;
  for (Plot& plot : plots_) {
    if (plot.time_axis->tickCount() != ticks) plot.time_axis->setTickCount(ticks);
    plot.time_axis->setRange(at_ms(end_ms - window_ms()), at_ms(end_ms));
  }
}

void TimeCharts::fit_values() {
  for (Plot& plot : plots_) {
    std::optional<double> low, high;
    for (std::size_t l = 0; l < plot.lines.size(); ++l) {
      SlidingExtremes& extremes = plot.lines[l].extremes;
      extremes.expire_before(end_ms_ - window_ms());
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
    }
  }
}

void TimeCharts::step_to(int64_t end_ms) {
  const qreal start = static_cast<qreal>(end_ms - window_ms());
  // Each line's parts joined into its body. A series is measured afresh
  // whenever the axis moves and whenever its points change: the series are
  // emptied while the axis moves, so that each is measured once, with its
  // new points.
  std::vector<QList<QPointF>> bodies;
  for (Plot& plot : plots_)
    for (Line& line : plot.lines) {
      bodies.push_back(joined(joined(line.line.body->points(), line.recent->points(), start, true),
                              line.line.tail->points(), start, true));
      if (line.dots.body) bodies.push_back(joined(line.dots.body->points(), line.dots.tail->points(), start, false));
      for (QXYSeries* series :
           std::initializer_list<QXYSeries*>{line.line.body, line.recent, line.line.tail, line.dots.body, line.dots.tail})
        if (series) series->clear();
    }
  set_time_range(end_ms);
  auto next = bodies.begin();
  for (Plot& plot : plots_)
    for (Line& line : plot.lines) {
      const QList<QPointF>& points = *next++;
      line.line.body->replace(points);
      const QList<QPointF> last = points.isEmpty() ? QList<QPointF>{} : QList<QPointF>{points.back()};
      line.recent->replace(last);
      line.line.tail->replace(last);
      if (line.dots.body) line.dots.body->replace(*next++);
    }
}

void TimeCharts::add(const TelemetryRecorder& recorder) {
  recorder_ = &recorder;
  const RingBuffer<CycleSample>& history = recorder.history();
  if (history.empty()) return;
  const std::size_t i = history.size() - 1;
  const int64_t ms = chart_ms(history[i].time);
  if (ms > end_ms_ || ms < end_ms_ - window_ms()) step_to(end_for(ms));
  if (history[i].measured) {
    for (ChartQuantity q : kChartQuantities) {
      Plot& plot = plots_[static_cast<std::size_t>(q)];
      for (int l = 0; l < line_count(q); ++l) {
        Line& line = plot.lines[static_cast<std::size_t>(l)];
        std::optional<qreal> dot;
        const QPointF point(static_cast<qreal>(ms), line_value(recorder, i, q, l, dot));
        // An empty line starts in its body, so that the other parts always join on.
        if (line.line.body->count() == 0) {
          line.line.body->append(point);
          line.recent->append(point);
        }
        line.line.tail->append(point);
        if (line.line.tail->count() > kTailPoints) join(line.recent, line.line.tail, static_cast<qreal>(end_ms_ - window_ms()), true);
        line.extremes.add(ms, point.y());
        if (dot) {
          line.dots.tail->append(point.x(), *dot);
          line.extremes.add(ms, *dot);
        }
      }
    }
  }
  fit_values();
}

void TimeCharts::rebuild(const TelemetryRecorder& recorder) {
  recorder_ = &recorder;
  const RingBuffer<CycleSample>& history = recorder.history();
  const int64_t newest = history.empty() ? QDateTime::currentMSecsSinceEpoch() : chart_ms(history.back().time);
  const int64_t end = end_for(newest);
  const int64_t start = end - window_ms();
  // The first cycle of the window, found from the newest back: the cost is
  // that of the window, not of the history.
  std::size_t first = history.size();
  while (first > 0 && chart_ms(history[first - 1].time) >= start) --first;

  struct Lists {
    QList<QPointF> line, dots;
  };
  std::array<std::array<Lists, kLineCount>, kChartQuantityCount> lists;
  for (auto& per_line : lists)
    for (Lists& l : per_line) l.line.reserve(static_cast<qsizetype>(history.size() - first));
  for (Plot& plot : plots_) {
    for (Line& line : plot.lines) line.extremes.clear();
    plot.shown_range.reset();
  }
  // Cycle by cycle, so that the extremes see the points in time order.
  for (std::size_t i = first; i < history.size(); ++i) {
    if (!history[i].measured) continue;
    const int64_t ms = chart_ms(history[i].time);
    for (ChartQuantity q : kChartQuantities) {
      const auto qi = static_cast<std::size_t>(q);
      for (int l = 0; l < line_count(q); ++l) {
        std::optional<qreal> dot;
        const QPointF point(static_cast<qreal>(ms), line_value(recorder, i, q, l, dot));
        Lists& out = lists[qi][static_cast<std::size_t>(l)];
        SlidingExtremes& extremes = plots_[qi].lines[static_cast<std::size_t>(l)].extremes;
        out.line.append(point);
        extremes.add(ms, point.y());
        if (dot) {
          out.dots.append(QPointF(point.x(), *dot));
          extremes.add(ms, *dot);
        }
      }
    }
  }
  for (std::size_t qi = 0; qi < plots_.size(); ++qi)
    for (std::size_t l = 0; l < plots_[qi].lines.size(); ++l) {
      Line& line = plots_[qi].lines[l];
      const Lists& in = lists[qi][l];
      line.line.body->replace(in.line);
      const QList<QPointF> last = in.line.isEmpty() ? QList<QPointF>{} : QList<QPointF>{in.line.back()};
      line.recent->replace(last);
      line.line.tail->replace(last);
      if (line.dots.body) {
        line.dots.body->replace(in.dots);
        line.dots.tail->clear();
      }
    }
  set_time_range(end);
  fit_values();
}

void TimeCharts::set_window_minutes(int minutes, const TelemetryRecorder& recorder) {
  window_minutes_ = minutes;
  rebuild(recorder);
}

QString TimeCharts::hover_text(ChartQuantity q, int64_t ms) const {
  if (!recorder_ || ms < end_ms_ - window_ms() || ms > end_ms_) return {};
  const RingBuffer<CycleSample>& history = recorder_->history();
  // The first cycle at or after `ms` (the history is in time order), then the
  // nearest measured one on either side.
  std::size_t lo = 0, hi = history.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (chart_ms(history[mid].time) < ms) lo = mid + 1; else hi = mid;
  }
  std::optional<std::size_t> best;
  auto consider = [&](std::size_t i) {
    if (!history[i].measured) return;
    const int64_t distance = std::abs(chart_ms(history[i].time) - ms);
    if (distance <= kHoverReachMs && (!best || distance < std::abs(chart_ms(history[*best].time) - ms))) best = i;
  };
  for (std::size_t i = lo; i < history.size() && chart_ms(history[i].time) - ms <= kHoverReachMs; ++i) consider(i);
  for (std::size_t i = lo; i > 0 && ms - chart_ms(history[i - 1].time) <= kHoverReachMs; --i) consider(i - 1);
  if (!best) return {};

  QStringList lines{at_ms(chart_ms(history[*best].time)).toString(QStringLiteral("HH:mm:ss"))};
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

QList<QPointF> TimeCharts::points(ChartQuantity q, int l) const {
  const Line& line = plots_[static_cast<std::size_t>(q)].lines[static_cast<std::size_t>(l)];
  QList<QPointF> all = line.line.body->points();
  for (const QLineSeries* part : {line.recent, line.line.tail}) {
    const QList<QPointF> more = part->points();
    for (qsizetype i = all.isEmpty() ? 0 : 1; i < more.size(); ++i) all.append(more[i]);
  }
  return all;
}

QList<QPointF> TimeCharts::dots(int port) const {
  const Line& line = plots_[static_cast<std::size_t>(ChartQuantity::kVoltsRunning)].lines[static_cast<std::size_t>(port)];
  return line.dots.body->points() + line.dots.tail->points();
}

QChart* TimeCharts::chart(ChartQuantity q) const { return plots_[static_cast<std::size_t>(q)].chart; }
QLineSeries* TimeCharts::legend_series(ChartQuantity q, int l) const {
  return plots_[static_cast<std::size_t>(q)].lines[static_cast<std::size_t>(l)].line.body;
}
QDateTimeAxis* TimeCharts::time_axis(ChartQuantity q) const {
  return plots_[static_cast<std::size_t>(q)].time_axis;
}
QValueAxis* TimeCharts::value_axis(ChartQuantity q) const {
  return plots_[static_cast<std::size_t>(q)].value_axis;
}

}  // namespace qlm
