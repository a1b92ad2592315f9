#include "timeline_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace qlm {

QStaticText TimelineDelegate::laid_out(const QString& text, const QFont& font) const {
  if (font != font_ || texts_.size() >= kCacheCells) {
    texts_.clear();
    font_ = font;
  }
  auto found = texts_.find(text);
  if (found == texts_.end()) {
    QStaticText laid(text);
    laid.setTextFormat(Qt::PlainText);
    laid.prepare(QTransform(), font);
    found = texts_.insert(text, laid);
  }
  return *found;
}

void TimelineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The cell with the focus (one at most) has its frame drawn over its text:
  // the style draws it all.
  if (option.state & QStyle::State_HasFocus) return QStyledItemDelegate::paint(painter, option, index);
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QString text = opt.text;
  const QWidget* widget = opt.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  // The background and the selection as the style draws them.
  opt.text.clear();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
  if (text.isEmpty()) return;

  // The text where the style puts it: inside the focus frame's margin, in
  // the cell's alignment, cut short with an ellipsis when it does not fit.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  const QRect room = opt.rect.adjusted(margin, 0, -margin, 0);
  QStaticText laid = laid_out(text, opt.font);
  if (laid.size().width() > room.width())
    laid = laid_out(QFontMetrics(opt.font).elidedText(text, opt.textElideMode, room.width()), opt.font);
  const QRect at = QStyle::alignedRect(opt.direction, QStyle::visualAlignment(opt.direction, opt.displayAlignment),
                                       laid.size().toSize(), room);

  QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
  if (group == QPalette::Normal && !(opt.state & QStyle::State_Active)) group = QPalette::Inactive;
  painter->save();
  painter->setFont(opt.font);
  painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
  painter->drawStaticText(at.topLeft(), laid);
  painter->restore();
}

}  // namespace qlm
