/*
 * Paints the label's text cut to the current contents width, working the cut out afresh at every
 * paint so that a new width or text needs no stored state.
 */
#include "elided_label.h"

#include <QPainter>
#include <QStyle>

namespace qlm {

QString ElidedLabel::shown_text() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(),
                        isEnabled(), shown_text(), foregroundRole());
}

}  // namespace qlm
