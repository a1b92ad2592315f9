#include "time_charts.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

namespace qlm {

namespace {

// Four colours that the common colour-vision deficiencies keep apart
// (Okabe and Ito): blue, orange, bluish green, reddish purple.
const std::array<QColor, kPortCount> kPortColours{QColor(0x00, 0x72, 0xB2), QColor(0xE6, 0x9F, 0x00),
                                                 QColor(0x00, 0x9E, 0x73), QColor(0xCC, 0x79, 0xA7)};

// Room left of the plot for the value labels, right of it for the legend:
// the same in every chart, so the three plots line up on the time axis.
constexpr int kLeftRoom = 64;
constexpr int kRightRoom = 84;
constexpr int kTopRoom = 26;
constexpr int kBottomRoom = 30;

// The time axis moves a twentieth of the window at once, between 5 s and 60 s.
constexpr int64_t kStepsPerWindow = 20;
constexpr int64_t kMinStepMs = 5'000;
constexpr int64_t kMaxStepMs = 60'000;

// A view whose plot area has fixed margins, and whose legend stands right of it.
class AlignedChartView final : public QChartView {
 public:
  using QChartView::QChartView;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QChartView::resizeEvent(event);
    const QSizeF size = chart()->size();
    const qreal height = std::max(10.0, size.height() - kTopRoom - kBottomRoom);
    chart()->setPlotArea(
        QRectF(kLeftRoom, kTopRoom, std::max(10.0, size.width() - kLeftRoom - kRightRoom), height));
    chart()->legend()->setGeometry(QRectF(size.width() - kRightRoom + 4, kTopRoom, kRightRoom - 8, height));
  }
};

QDateTime at_ms(int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms); }

// Cycle `i` of the recorder's history.
QPointF point_of(const TelemetryRecorder& recorder, std::size_t i, ChartQuantity q, int port) {
  return {static_cast<qreal>(chart_ms(recorder.history()[i].time)), recorder.value(i, q, port)};
}

}  // namespace

int64_t chart_ms(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

TimeCharts::TimeCharts(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (ChartQuantity q : kChartQuantities) {
    Plot& plot = plots_[static_cast<std::size_t>(q)];
    build_plot(plot, q);
    layout->addWidget(plot.view, 1);
  }
  set_time_range(end_for(QDateTime::currentMSecsSinceEpoch()));
  fit_values();
}

void TimeCharts::build_plot(Plot& plot, ChartQuantity q) {
  plot.chart = new QChart;
  const std::string_view title = chart_title(q);
  plot.chart->setTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
  plot.chart->setMargins(QMargins(0, 0, 0, 0));
  plot.chart->setBackgroundRoundness(0);
  plot.chart->legend()->setAlignment(Qt::AlignRight);
  plot.chart->legend()->detachFromChart();

  plot.time_axis = new QDateTimeAxis;
  plot.time_axis->setFormat(QStringLiteral("HH:mm:ss"));
  plot.time_axis->setTickCount(7);
  plot.value_axis = new QValueAxis;
  plot.value_axis->setLabelFormat(QStringLiteral("%.4g"));
  plot.value_axis->setTickCount(6);
  plot.chart->addAxis(plot.time_axis, Qt::AlignBottom);
  plot.chart->addAxis(plot.value_axis, Qt::AlignLeft);

  for (int p = 0; p < kPortCount; ++p) {
    QPen pen(kPortColours[static_cast<std::size_t>(p)]);
    pen.setWidthF(1.5);
    for (auto* part : {&plot.body, &plot.tail}) {
      auto* series = new QLineSeries;
      series->setName(QStringLiteral("Port %1").arg(p + 1));
      series->setPen(pen);
      plot.chart->addSeries(series);
      series->attachAxis(plot.time_axis);
      series->attachAxis(plot.value_axis);
      (*part)[static_cast<std::size_t>(p)] = series;
    }
    // One entry per port in the legend.
    for (QLegendMarker* marker : plot.chart->legend()->markers(plot.tail[static_cast<std::size_t>(p)]))
      marker->setVisible(false);
  }
  plot.view = new AlignedChartView(plot.chart, this);
  plot.view->setRenderHint(QPainter::Antialiasing, true);
  plot.view->setObjectName(QStringLiteral("chart(%1)").arg(static_cast<int>(q)));
}

int64_t TimeCharts::step_ms() const {
  return std::clamp(window_ms() / kStepsPerWindow, kMinStepMs, kMaxStepMs);
}

int64_t TimeCharts::end_for(int64_t ms) const {
  const int64_t step = step_ms();
  const int64_t floor = ms - ((ms % step) + step) % step;
  return floor == ms ? ms : floor + step;
}

void TimeCharts::set_time_range(int64_t end_ms) {
  end_ms_ = end_ms;
  // Labels every 10 s, every minute, every 10 minutes.
  const int ticks = window_minutes_ == 10 ? 11 : 7;
  for (Plot& plot : plots_) {
    if (plot.time_axis->tickCount() != ticks) plot.time_axis->setTickCount(ticks);
    plot.time_axis->setRange(at_ms(end_ms - window_ms()), at_ms(end_ms));
  }
}

void TimeCharts::fit_values() {
  for (Plot& plot : plots_) {
    plot.extremes.expire_before(end_ms_ - window_ms());
    const AxisRange range = plot.extremes.empty()
                                ? AxisRange{}
                                : settle_range(plot.shown_range, plot.extremes.min(), plot.extremes.max());
    if (!plot.shown_range || !(*plot.shown_range == range)) {
      plot.value_axis->setRange(range.low, range.high);
      plot.shown_range = range;
    }
  }
}

void TimeCharts::step_to(int64_t end_ms) {
  const qreal start = static_cast<qreal>(end_ms - window_ms());
  for (Plot& plot : plots_)
    for (int p = 0; p < kPortCount; ++p) {
      QLineSeries* body = plot.body[static_cast<std::size_t>(p)];
      QLineSeries* tail = plot.tail[static_cast<std::size_t>(p)];
      QList<QPointF> joined = body->points();
      const QList<QPointF> recent = tail->points();
      // The tail's first point is the body's last.
      for (qsizetype i = joined.isEmpty() ? 0 : 1; i < recent.size(); ++i) joined.append(recent[i]);
      qsizetype old = 0;
      while (old < joined.size() && joined[old].x() < start) ++old;
      joined.remove(0, old);
      body->replace(joined);
      tail->replace(joined.isEmpty() ? QList<QPointF>{} : QList<QPointF>{joined.back()});
    }
  set_time_range(end_ms);
}

void TimeCharts::add(const TelemetryRecorder& recorder) {
  const RingBuffer<CycleSample>& history = recorder.history();
  if (history.empty()) return;
  const CycleSample& newest = history.back();
  const int64_t ms = chart_ms(newest.time);
  if (ms > end_ms_ || ms < end_ms_ - window_ms()) step_to(end_for(ms));
  if (newest.measured) {
    for (ChartQuantity q : kChartQuantities) {
      Plot& plot = plots_[static_cast<std::size_t>(q)];
      for (int p = 0; p < kPortCount; ++p) {
        const QPointF point = point_of(recorder, history.size() - 1, q, p);
        QLineSeries* tail = plot.tail[static_cast<std::size_t>(p)];
        // An empty line starts in its body, so that the tail always joins on.
        if (plot.body[static_cast<std::size_t>(p)]->count() == 0) plot.body[static_cast<std::size_t>(p)]->append(point);
        tail->append(point);
        plot.extremes.add(ms, point.y());
      }
    }
  }
  fit_values();
}

void TimeCharts::rebuild(const TelemetryRecorder& recorder) {
  const RingBuffer<CycleSample>& history = recorder.history();
  const int64_t newest = history.empty() ? QDateTime::currentMSecsSinceEpoch() : chart_ms(history.back().time);
  const int64_t end = end_for(newest);
  const int64_t start = end - window_ms();
  // The first cycle of the window, found from the newest back: the cost is
  // that of the window, not of the history.
  std::size_t first = history.size();
  while (first > 0 && chart_ms(history[first - 1].time) >= start) --first;

  std::array<std::array<QList<QPointF>, kPortCount>, kChartQuantityCount> points;
  for (auto& per_port : points)
    for (QList<QPointF>& list : per_port) list.reserve(static_cast<qsizetype>(history.size() - first));
  for (Plot& plot : plots_) {
    plot.extremes.clear();
    plot.shown_range.reset();
  }
  // Cycle by cycle, so that the extremes see the points in time order.
  for (std::size_t i = first; i < history.size(); ++i) {
    const CycleSample& s = history[i];
    if (!s.measured) continue;
    for (ChartQuantity q : kChartQuantities) {
      const auto qi = static_cast<std::size_t>(q);
      for (int p = 0; p < kPortCount; ++p) {
        const QPointF point = point_of(recorder, i, q, p);
        points[qi][static_cast<std::size_t>(p)].append(point);
        plots_[qi].extremes.add(chart_ms(s.time), point.y());
      }
    }
  }
  for (std::size_t qi = 0; qi < plots_.size(); ++qi)
    for (std::size_t p = 0; p < kPortCount; ++p) {
      const QList<QPointF>& list = points[qi][p];
      plots_[qi].body[p]->replace(list);
      plots_[qi].tail[p]->replace(list.isEmpty() ? QList<QPointF>{} : QList<QPointF>{list.back()});
    }
  set_time_range(end);
  fit_values();
}

void TimeCharts::set_window_minutes(int minutes, const TelemetryRecorder& recorder) {
  window_minutes_ = minutes;
  rebuild(recorder);
}

QList<QPointF> TimeCharts::points(ChartQuantity q, int port) const {
  const Plot& plot = plots_[static_cast<std::size_t>(q)];
  QList<QPointF> all = plot.body[static_cast<std::size_t>(port)]->points();
  const QList<QPointF> recent = plot.tail[static_cast<std::size_t>(port)]->points();
  for (qsizetype i = all.isEmpty() ? 0 : 1; i < recent.size(); ++i) all.append(recent[i]);
  return all;
}

QChart* TimeCharts::chart(ChartQuantity q) const { return plots_[static_cast<std::size_t>(q)].chart; }
QLineSeries* TimeCharts::legend_series(ChartQuantity q, int port) const {
  return plots_[static_cast<std::size_t>(q)].body[static_cast<std::size_t>(port)];
}
QDateTimeAxis* TimeCharts::time_axis(ChartQuantity q) const {
  return plots_[static_cast<std::size_t>(q)].time_axis;
}
QValueAxis* TimeCharts::value_axis(ChartQuantity q) const {
  return plots_[static_cast<std::size_t>(q)].value_axis;
}

}  // namespace qlm
