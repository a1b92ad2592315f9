// The timeline's cells look as the style's own delegate draws them: the text
// in its place and colour, cut short where it does not fit, selected or not.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include "timeline_delegate.h"

namespace qlm::test {
namespace {

struct CellCase {
  const char* name;
  QString text;
  int column_width;  // pixels
  bool selected;
  bool focus = false;  // the table has the keyboard focus, on this cell
};

// The table of one row and two columns, drawn with `delegate`.
QImage drawn(const CellCase& c, QAbstractItemDelegate* delegate) {
  QStandardItemModel model(1, 2);
  model.setItem(0, 0, new QStandardItem(c.text));
  model.setItem(0, 1, new QStandardItem(QStringLiteral("4")));
  QTableView table;
  table.setModel(&model);
  table.setItemDelegate(delegate);
  table.setWordWrap(false);
  table.verticalHeader()->hide();
  table.setColumnWidth(0, c.column_width);
  table.resize(c.column_width + 80, 60);
  if (c.selected) table.selectRow(0);
  if (!c.focus) table.setFocusPolicy(Qt::NoFocus);
  table.show();
  if (c.focus) {
    table.setCurrentIndex(model.index(0, 0));
    table.setFocus();
  }
  QApplication::processEvents();
  return table.viewport()->grab().toImage();
}

TEST(TimelineDelegateTest, CellsLookAsTheStyleDrawsThem) {
  const CellCase cases[] = {
      {"a short text", QStringLiteral("Mode: Auto"), 200, false},
      {"an arrow", QString::fromUtf8("Detection status: Disable \u2192 Power On"), 400, false},
      {"cut short", QString::fromUtf8("Detection status: Searching \u2192 Power On"), 90, false},
      {"selected", QStringLiteral("Fault: None"), 200, true},
      {"selected and cut short", QStringLiteral("2026-12-25 01:15:23.946"), 60, true},
      {"empty", QString(), 100, false},
      {"with the focus", QStringLiteral("Class: Class 0"), 200, false, true},
  };
  for (const CellCase& c : cases) {
    QStyledItemDelegate styled;
    TimelineDelegate cached;
    const QImage expected = drawn(c, &styled);
    EXPECT_EQ(drawn(c, &cached), expected) << c.name;
    // Drawn again from what it laid out before: still the same.
    EXPECT_EQ(drawn(c, &cached), expected) << c.name << ", again";
  }
}

}  // namespace
}  // namespace qlm::test
