#pragma once
// One of the four time charts on the screen: its plot area at fixed margins
// (the same in all four, so the same pixel is the same moment in each), the
// mouse of exploring (see time_charts.h), and what it draws over the chart:
// the cursors, the marks of the chip's events, the box of a box zoom and the
// hover values, painted in the chart itself so that they show with any
// window manager and without one.
#include <QChartView>
#include <optional>

#include "cycle_sample.h"

namespace qlm {

class TimeCharts;

class ChartView final : public QChartView {
 public:
  // Room around the plot area, pixels: left for the value labels and the
  // axis title, right for the last time label, above for the title and the
  // marks; below for the time labels (and in the lowest chart their title).
  static constexpr int kLeftRoom = 78;
  static constexpr int kRightRoom = 40;
  static constexpr int kTopRoom = 30;
  static constexpr int kBottomRoom = 30;
  static constexpr int kTimeTitleRoom = 18;
  // The marks' triangles above the plot, pixels.
  static constexpr int kMarkSize = 7;

  ChartView(QChart* chart, TimeCharts& charts, ChartQuantity quantity, bool time_title, QWidget* parent);

  // The time at x (viewport pixels), and the x of a time.
  int64_t time_at(qreal x) const;
  qreal x_of(int64_t ms) const;
  // What the pointer shows now: empty when nothing.
  const QString& hover_shown() const { return hover_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void drawForeground(QPainter* painter, const QRectF& rect) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  enum class Drag { kNone, kPending, kPan, kBox, kCursor };

  // The cursor within reach of x, if any.
  std::optional<int> cursor_near(qreal x) const;
  // The timeline row marked within reach of `at`, if any.
  std::optional<std::size_t> mark_near(QPointF at) const;
  void hover_at(QPointF at);
  QRectF plot_in_view() const;

  TimeCharts& charts_;
  ChartQuantity quantity_;
  int bottom_room_;
  Drag drag_ = Drag::kNone;
  QPointF press_at_;
  qreal last_x_ = 0;
  int dragged_cursor_ = 0;
  // The cursor a click placed and what it was before: a double click's first
  // click leaves none behind.
  std::optional<std::pair<int, std::optional<int64_t>>> clicked_cursor_;
  QPointF hover_at_;
  QString hover_;
};

}  // namespace qlm
