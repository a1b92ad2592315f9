#pragma once
// Draws the timeline's cells as the style does, with the text laid out once:
// the table repaints every row it shows whenever a row is added, and laying
// out each cell's text afresh (shaping, eliding) was most of that repaint.
// For cells of plain text only, no icon or check box.
#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace qlm {

class TimelineDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  // `text` laid out in `font`, from the cache when it was before.
  QStaticText laid_out(const QString& text, const QFont& font) const;

  // Some screens of cells; dropped whole when full (rows scroll by, rarely back).
  static constexpr qsizetype kCacheCells = 1024;
  mutable QHash<QString, QStaticText> texts_;
  mutable QFont font_;
};

}  // namespace qlm
