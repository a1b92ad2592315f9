#include "chart_view.h"

#include <QChart>
#include <QDateTimeAxis>
#include <QValueAxis>
#include <QGraphicsLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QWheelEvent>
#include <array>
#include <cmath>

#include "chart_style.h"
#include "time_charts.h"

namespace qlm {

namespace {

// A press that moves less than this is a click, pixels.
constexpr qreal kClickSlop = 4;
// A cursor or a mark this close to the pointer is under it, pixels.
constexpr qreal kReach = 5;
// A wheel notch zooms by this much (in), or its inverse (out).
constexpr double kZoomPerNotch = 0.8;
constexpr qreal kMarkSize = ChartView::kMarkSize;

const QColor kCursorColour(0x33, 0x33, 0x33);

// A mark's colour: its port's (0 to 3), grey (4) for the chip as a whole.
QColor mark_colour(int colour, qreal alpha = 1.0) {
  QColor c = colour < kPortCount ? line_colour(colour) : QColor(0x70, 0x70, 0x70);
  c.setAlphaF(alpha);
  return c;
}

// A mark's triangle, pointing down onto the plot: drawn once a colour and a
// pixel ratio, then copied (a cycle draws the marks of its strip again).
const QPixmap& mark_picture(int colour, qreal ratio) {
  static std::array<QPixmap, kPortCount + 1> pictures;
  QPixmap& picture = pictures[static_cast<std::size_t>(colour)];
  if (picture.isNull() || picture.devicePixelRatio() != ratio) {
    picture = QPixmap(QSize(static_cast<int>(kMarkSize), static_cast<int>(kMarkSize)) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(mark_colour(colour));
    painter.drawPolygon(QPolygonF{QPointF(0, 0), QPointF(kMarkSize, 0), QPointF(kMarkSize / 2, kMarkSize)});
  }
  return picture;
}

}  // namespace

ChartView::ChartView(QChart* chart, TimeCharts& charts, ChartQuantity quantity, bool time_title, QWidget* parent)
    : QChartView(chart, parent),
      charts_(charts),
      quantity_(quantity),
      bottom_room_(kBottomRoom + (time_title ? kTimeTitleRoom : 0)) {
  setMouseTracking(true);
  setRenderHint(QPainter::Antialiasing, true);
  setRubberBand(QChartView::NoRubberBand);
  // A cycle changes the strip of the tails: one rectangle around it is
  // cheaper to clip to than the handful of small ones of each change.
  setViewportUpdateMode(QGraphicsView::BoundingRectViewportUpdate);
  setObjectName(QStringLiteral("chart(%1)").arg(static_cast<int>(quantity)));
}

void ChartView::resizeEvent(QResizeEvent* event) {
  QChartView::resizeEvent(event);
  const QSizeF size = chart()->size();
  // The chart lays out its title and background only while its plot area is
  // its own, and its axes and lines for a fixed plot area only when its
  // layout runs: so once without the fixed area, then with it, both now (not
  // at some later change: until then the axes would stand where the old area
  // put them, and the lines where the new one does).
  chart()->setPlotArea(QRectF());
  chart()->layout()->invalidate();
  chart()->layout()->activate();
  chart()->setPlotArea(QRectF(kLeftRoom, kTopRoom, std::max(10.0, size.width() - kLeftRoom - kRightRoom),
                              std::max(10.0, size.height() - kTopRoom - bottom_room_)));
  chart()->layout()->invalidate();
  chart()->layout()->activate();
  charts_.plot_area_changed();
  viewport()->update();
}

int64_t ChartView::time_at(qreal x) const {
  const QPointF in_chart = chart()->mapFromScene(mapToScene(QPoint(static_cast<int>(std::lround(x)), 0)));
  return static_cast<int64_t>(std::llround(chart()->mapToValue(in_chart).x()));
}

qreal ChartView::x_of(int64_t ms) const {
  const QPointF in_chart = chart()->mapToPosition(QPointF(static_cast<qreal>(ms), 0));
  return mapFromScene(chart()->mapToScene(in_chart)).x();
}

QRectF ChartView::plot_in_view() const {
  return mapFromScene(chart()->mapToScene(chart()->plotArea())).boundingRect();
}

std::optional<int> ChartView::cursor_near(qreal x) const {
  std::optional<int> best;
  qreal best_distance = kReach;
  for (int c = 0; c < TimeCharts::kCursorCount; ++c)
    if (const auto at = charts_.cursor(c)) {
      const qreal distance = std::abs(x_of(*at) - x);
      if (distance <= best_distance) {
        best = c;
        best_distance = distance;
      }
    }
  return best;
}

std::optional<std::size_t> ChartView::mark_near(QPointF at) const {
  const QRectF plot = plot_in_view();
  // The triangles' strip above the plot: below it the pointer reads values.
  if (at.y() < plot.top() - kMarkSize - kReach || at.y() > plot.top() + kReach) return std::nullopt;
  const qreal ms_per_px = static_cast<qreal>(charts_.span().span()) / std::max<qreal>(plot.width(), 1);
  const auto reach = static_cast<int64_t>(kReach * ms_per_px);
  std::optional<std::size_t> best;
  qreal best_distance = kReach + 1;
  const EventTimeline& timeline = charts_.recorder()->timeline();
  for (std::size_t row : charts_.marks_between(time_at(at.x()) - reach, time_at(at.x()) + reach)) {
    const qreal distance = std::abs(x_of(chart_ms(timeline[row].time)) - at.x());
    if (distance < best_distance) {
      best = row;
      best_distance = distance;
    }
  }
  return best;
}

void ChartView::hover_at(QPointF at) {
  hover_at_ = at;
  QString text;
  if (!charts_.recorder()) {
  } else if (const auto row = mark_near(at)) {
    const TimelineRow& r = charts_.recorder()->timeline()[*row];
    text = timeline_mark_text(r);
  } else if (plot_in_view().contains(at)) {
    text = charts_.hover_text(quantity_, time_at(at.x()));
  }
  if (text != hover_ || !text.isEmpty()) {
    hover_ = text;
    viewport()->update();
  }
}

void ChartView::drawForeground(QPainter* painter, const QRectF& rect) {
  QChartView::drawForeground(painter, rect);
  if (!charts_.recorder()) return;
  painter->save();
  // In the viewport's pixels, as the mouse counts.
  painter->setWorldTransform(QTransform());
  painter->setRenderHint(QPainter::Antialiasing, true);
  const QRectF plot = plot_in_view();
  painter->setClipRect(plot.adjusted(-kMarkSize, -kMarkSize - 2, kMarkSize, 0));

  // The marks: a triangle above the plot in the port's colour (grey for the
  // chip as a whole), pointing at its moment. (No line down through the
  // plot: with events every cycle it would be a band, and it made each cycle
  // draw the plot's whole height again.)
  // Those in the part drawn now only: a cycle draws a strip at the right.
  const QRectF exposed = mapFromScene(rect).boundingRect();
  const int64_t from = std::max(charts_.span().start(), time_at(exposed.left() - kMarkSize));
  const int64_t to = std::min(charts_.span().end(), time_at(exposed.right() + kMarkSize));
  const EventTimeline& timeline = charts_.recorder()->timeline();
  // One mark a pixel column: the rows of one cycle (or of cycles closer than
  // a pixel) share it, the first of them naming its colour.
  // The time axis maps linearly onto the plot: x found without the scene's
  // mappings, which a long span would ask for thousands of times.
  const qreal px_per_ms = plot.width() / static_cast<qreal>(std::max<int64_t>(charts_.span().span(), 1));
  std::optional<qreal> last_x;
  for (std::size_t row : charts_.marks_between(from, to)) {
    const TimelineRow& r = timeline[row];
    const qreal x = std::round(plot.left() + static_cast<qreal>(chart_ms(r.time) - charts_.span().start()) * px_per_ms) + 0.5;
    if (last_x && std::abs(x - *last_x) < 1) continue;
    last_x = x;
    if (x < exposed.left() - kMarkSize || x > exposed.right() + kMarkSize) continue;
    const int colour = r.port >= 1 && r.port <= kPortCount ? r.port - 1 : kPortCount;
    if (exposed.top() < plot.top()) {
      const QPixmap& triangle = mark_picture(colour, painter->device()->devicePixelRatioF());
      painter->drawPixmap(QPointF(x - 0.5 - kMarkSize / 2, plot.top() - kMarkSize), triangle);
    }
  }

  // The cursors, named at their top.
  painter->setClipRect(plot.adjusted(-12, -kMarkSize - 2, 12, 0));
  for (int c = 0; c < TimeCharts::kCursorCount; ++c)
    if (const auto at = charts_.cursor(c)) {
      const qreal x = std::round(x_of(*at)) + 0.5;
      if (x < plot.left() - 1 || x > plot.right() + 1) continue;
      painter->setPen(QPen(kCursorColour, 1, Qt::DashLine));
      painter->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
      painter->setPen(kCursorColour);
      painter->drawText(QRectF(x + 2, plot.top(), 12, 14), Qt::AlignLeft | Qt::AlignTop, cursor_name(c));
    }

  // The box of a box zoom.
  painter->setClipping(false);
  if (drag_ == Drag::kBox) {
    const qreal from = std::clamp(std::min(press_at_.x(), last_x_), plot.left(), plot.right());
    const qreal to = std::clamp(std::max(press_at_.x(), last_x_), plot.left(), plot.right());
    painter->setPen(QPen(QColor(0x00, 0x72, 0xB2), 1));
    painter->setBrush(QColor(0x00, 0x72, 0xB2, 40));
    painter->drawRect(QRectF(from, plot.top(), to - from, plot.height()));
  }

  // The hover values in a box beside the pointer, inside the view.
  if (!hover_.isEmpty()) {
    const QFontMetricsF metrics(font());
    const QRectF text = metrics.boundingRect(QRectF(0, 0, 400, 400), Qt::AlignLeft | Qt::AlignTop, hover_);
    QRectF box(hover_at_ + QPointF(14, 10), text.size() + QSizeF(10, 6));
    const QRectF view(viewport()->rect());
    if (box.right() > view.right()) box.moveRight(hover_at_.x() - 8);
    if (box.bottom() > view.bottom()) box.moveBottom(view.bottom() - 1);
    if (box.top() < view.top()) box.moveTop(view.top());
    painter->setPen(QPen(QColor(0x80, 0x80, 0x80), 0));
    painter->setBrush(QColor(255, 255, 240, 235));
    painter->drawRect(box);
    painter->setPen(Qt::black);
    painter->drawText(box.adjusted(5, 3, -5, -3), Qt::AlignLeft | Qt::AlignTop, hover_);
  }
  painter->restore();
}

void ChartView::mousePressEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  press_at_ = at;
  last_x_ = at.x();
  if (event->button() == Qt::RightButton ||
      (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier))) {
    drag_ = Drag::kBox;
  } else if (event->button() == Qt::LeftButton) {
    if (const auto c = cursor_near(at.x())) {
      drag_ = Drag::kCursor;
      dragged_cursor_ = *c;
    } else {
      drag_ = Drag::kPending;
    }
  }
  event->accept();
}

void ChartView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  switch (drag_) {
    case Drag::kPending:
      if (std::abs(at.x() - press_at_.x()) < kClickSlop) break;
      drag_ = Drag::kPan;
      [[fallthrough]];
    case Drag::kPan: {
      // The time under the pointer stays under it.
      const int64_t moved = time_at(last_x_) - time_at(at.x());
      if (moved != 0) charts_.pan_by(moved);
      break;
    }
    case Drag::kCursor:
      charts_.set_cursor(dragged_cursor_, time_at(at.x()));
      break;
    case Drag::kBox:
      viewport()->update();
      break;
    case Drag::kNone:
      break;
  }
  last_x_ = at.x();
  hover_at(at);
  event->accept();
}

void ChartView::mouseReleaseEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  const Drag was = std::exchange(drag_, Drag::kNone);
  clicked_cursor_.reset();
  if (was == Drag::kPending) {
    if (const auto row = mark_near(at)) {
      charts_.pick_row(*row);
    } else if (plot_in_view().contains(at)) {
      // Which cursor place_cursor moves, and where it was.
      int which = !charts_.cursor(0) ? 0 : !charts_.cursor(1) ? 1 : -1;
      if (which < 0) {
        const int64_t t = time_at(at.x());
        which = std::abs(*charts_.cursor(0) - t) <= std::abs(*charts_.cursor(1) - t) ? 0 : 1;
      }
      clicked_cursor_ = std::pair{which, charts_.cursor(which)};
      charts_.place_cursor(time_at(at.x()));
    }
  } else if (was == Drag::kBox) {
    const QRectF plot = plot_in_view();
    const qreal from = std::clamp(std::min(press_at_.x(), at.x()), plot.left(), plot.right());
    const qreal to = std::clamp(std::max(press_at_.x(), at.x()), plot.left(), plot.right());
    if (to - from >= kClickSlop) charts_.show_span(time_at(from), time_at(to));
    viewport()->update();
  }
  event->accept();
}

void ChartView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The first click of the two placed a cursor: it goes back.
  if (clicked_cursor_) charts_.set_cursor(clicked_cursor_->first, clicked_cursor_->second);
  clicked_cursor_.reset();
  drag_ = Drag::kNone;
  charts_.go_live();
  event->accept();
}

void ChartView::wheelEvent(QWheelEvent* event) {
  const double notches = event->angleDelta().y() / 120.0;
  if (notches != 0) charts_.zoom_about(time_at(event->position().x()), std::pow(kZoomPerNotch, notches));
  event->accept();
}

void ChartView::leaveEvent(QEvent* event) {
  QChartView::leaveEvent(event);
  if (!hover_.isEmpty()) {
    hover_.clear();
    viewport()->update();
  }
}

}  // namespace qlm
