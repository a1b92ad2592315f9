#include "time_charts.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QValueAxis>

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

// A view whose plot area has fixed margins.
class AlignedChartView final : public QChartView {
 public:
  using QChartView::QChartView;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QChartView::resizeEvent(event);
    const QSizeF size = chart()->size();
    chart()->setPlotArea(QRectF(kLeftRoom, kTopRoom, std::max(10.0, size.width() - kLeftRoom - kRightRoom),
                                std::max(10.0, size.height() - kTopRoom - kBottomRoom)));
    chart()->legend()->setGeometry(
        QRectF(size.width() - kRightRoom + 4, kTopRoom, kRightRoom - 8, size.height() - kTopRoom - kBottomRoom));
  }
};

QDateTime at_ms(int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms); }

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
  const int64_t now = QDateTime::currentMSecsSinceEpoch();
  move_to(now);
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
    auto* series = new QLineSeries;
    series->setName(QStringLiteral("Port %1").arg(p + 1));
    QPen pen(kPortColours[static_cast<std::size_t>(p)]);
    pen.setWidthF(1.5);
    series->setPen(pen);
    plot.chart->addSeries(series);
    series->attachAxis(plot.time_axis);
    series->attachAxis(plot.value_axis);
    plot.series[static_cast<std::size_t>(p)] = series;
  }
  plot.view = new AlignedChartView(plot.chart, this);
  plot.view->setRenderHint(QPainter::Antialiasing, true);
  plot.view->setObjectName(QStringLiteral("chart(%1)").arg(static_cast<int>(q)));
}

void TimeCharts::append_points(const CycleSample& sample) {
  if (!sample.measured) return;
  const int64_t ms = chart_ms(sample.time);
  for (ChartQuantity q : kChartQuantities) {
    Plot& plot = plots_[static_cast<std::size_t>(q)];
    for (int p = 0; p < kPortCount; ++p) {
      const double v = sample.value(q, p);
      plot.series[static_cast<std::size_t>(p)]->append(static_cast<qreal>(ms), v);
      plot.extremes.add(ms, v);
    }
  }
}

void TimeCharts::move_to(int64_t end_ms) {
  const int64_t start = end_ms - window_ms();
  // Points out of the window are trimmed once they are a tenth of it: one
  // removal now and then instead of one every cycle.
  const int64_t trim_before = start - window_ms() / 10;
  for (Plot& plot : plots_) {
    plot.extremes.expire_before(start);
    for (QLineSeries* series : plot.series) {
      if (series->count() == 0 || series->at(0).x() >= static_cast<qreal>(trim_before)) continue;
      int old = 0;
      while (old < series->count() && series->at(old).x() < static_cast<qreal>(start)) ++old;
      series->removePoints(0, old);
    }
    plot.time_axis->setRange(at_ms(start), at_ms(end_ms));
    const AxisRange range =
        plot.extremes.empty() ? AxisRange{} : settle_range(plot.shown_range, plot.extremes.min(), plot.extremes.max());
    if (!plot.shown_range || !(*plot.shown_range == range)) {
      plot.value_axis->setRange(range.low, range.high);
      plot.shown_range = range;
    }
  }
}

void TimeCharts::add(const RingBuffer<CycleSample>& history) {
  if (history.empty()) return;
  const CycleSample& newest = history.back();
  append_points(newest);
  move_to(chart_ms(newest.time));
}

void TimeCharts::rebuild(const RingBuffer<CycleSample>& history) {
  const int64_t end = history.empty() ? QDateTime::currentMSecsSinceEpoch() : chart_ms(history.back().time);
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
    const int64_t ms = chart_ms(s.time);
    for (ChartQuantity q : kChartQuantities) {
      const auto qi = static_cast<std::size_t>(q);
      for (int p = 0; p < kPortCount; ++p) {
        points[qi][static_cast<std::size_t>(p)].append(QPointF(static_cast<qreal>(ms), s.value(q, p)));
        plots_[qi].extremes.add(ms, s.value(q, p));
      }
    }
  }
  for (std::size_t qi = 0; qi < plots_.size(); ++qi)
    for (std::size_t p = 0; p < kPortCount; ++p) plots_[qi].series[p]->replace(points[qi][p]);
  move_to(end);
}

void TimeCharts::set_window_minutes(int minutes, const RingBuffer<CycleSample>& history) {
  window_minutes_ = minutes;
  rebuild(history);
}

QChart* TimeCharts::chart(ChartQuantity q) const { return plots_[static_cast<std::size_t>(q)].chart; }
QLineSeries* TimeCharts::series(ChartQuantity q, int port) const {
  return plots_[static_cast<std::size_t>(q)].series[static_cast<std::size_t>(port)];
}
QDateTimeAxis* TimeCharts::time_axis(ChartQuantity q) const {
  return plots_[static_cast<std::size_t>(q)].time_axis;
}
QValueAxis* TimeCharts::value_axis(ChartQuantity q) const {
  return plots_[static_cast<std::size_t>(q)].value_axis;
}

}  // namespace qlm
