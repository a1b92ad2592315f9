/*
 * Builds a row of checkable buttons, one per chart line, and keeps them by line index. A click
 * goes out as the legend's toggled with that index; a state set from outside comes in through
 * show_state and is not echoed.
 */
#include "chart_legend.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QToolButton>

#include "chart_style.h"

namespace qlm {

namespace {

// A short stretch of the line's pen, as the entry's icon: faint while the
// line is hidden.
QPixmap line_sample(int line, qreal opacity) {
  QPixmap pixmap(32, 12);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setOpacity(opacity);
  painter.setPen(line_pen(line));
  painter.drawLine(QPointF(1, 6), QPointF(31, 6));
  return pixmap;
}

// The button picks the pixmap by its checked state, On at full opacity and Off at 0.2, so no
// toggle handler has to swap icons.
QIcon line_icon(int line) {
  QIcon icon;
  icon.addPixmap(line_sample(line, 1.0), QIcon::Normal, QIcon::On);
  icon.addPixmap(line_sample(line, 0.2), QIcon::Normal, QIcon::Off);
  return icon;
}

}  // namespace

ChartLegend::ChartLegend(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  for (int l = 0; l < kEntries; ++l) {
    auto* entry = new QToolButton(this);
    entry->setObjectName(QStringLiteral("legend(%1)").arg(l));
    entry->setText(line_name(l));
    entry->setIcon(line_icon(l));
    entry->setIconSize(QSize(32, 12));
    entry->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    entry->setCheckable(true);
    // Set before the connect below, so building the legend emits no toggled.
    entry->setChecked(true);
    entry->setAutoRaise(true);
    entry->setToolTip(QStringLiteral("Show or hide %1 in every chart").arg(line_name(l)));
    connect(entry, &QToolButton::toggled, this, [this, l](bool on) { emit toggled(l, on); });
    layout->addWidget(entry);
    entries_[static_cast<std::size_t>(l)] = entry;
  }
  layout->addStretch(1);
}

// `line` must be 0 to kEntries - 1: the index is not checked.
void ChartLegend::show_state(int line, bool visible) {
  QToolButton* entry = entries_[static_cast<std::size_t>(line)];
  // Without this, setChecked would pass a changed state on through the lambda as if the user had
  // clicked.
  const QSignalBlocker quiet(entry);
  entry->setChecked(visible);
}

}  // namespace qlm
