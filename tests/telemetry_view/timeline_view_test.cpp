// The timeline table: its rows, its bound, and the newest row in sight.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineSeries>
#include <QScrollBar>
#include <QTableView>

#include "telemetry_window_fixture.h"
#include "timeline_model.h"

namespace qlm::test {
namespace {

QString cell(const QTableView& table, int row, int column) {
  return table.model()->index(row, column).data().toString();
}

// Whether the last row is inside the view's viewport.
bool newest_in_sight(QTableView& table) {
  // Let pending events run first: a view may put off layout and scrolling until then, and the
  // rectangles below would be stale.
  QApplication::processEvents();
  const QModelIndex last = table.model()->index(table.model()->rowCount() - 1, 0);
  return table.viewport()->rect().intersects(table.visualRect(last));
}

TEST_F(TelemetryWindowTest, RowsShowTimePortAndWhatChanged) {
  pick_mode(kModeAuto);
  // Set after the pick, because the mode list's click handler has already read the chip once. The
  // next read then sees port index 1 go from Disable to 2, Power On; set earlier, there would be
  // no change to report.
  fake.registers[register_byte(kRegDetectStatus, 1)] = 2;
  read();
  QTableView& table = window->timeline_view();
  ASSERT_EQ(table.model()->rowCount(), 2);
  EXPECT_EQ(table.model()->headerData(0, Qt::Horizontal).toString(), "Time");
  EXPECT_EQ(table.model()->headerData(1, Qt::Horizontal).toString(), "Port");
  EXPECT_EQ(table.model()->headerData(2, Qt::Horizontal).toString(), "What changed");
  EXPECT_EQ(cell(table, 0, 1), "");
  EXPECT_EQ(cell(table, 0, 2), "Mode: Auto");
  // Ports count from 0 in the registers and from 1 in the table, so index 1 shows as 2. The mode
  // row belongs to no port and leaves that cell empty.
  EXPECT_EQ(cell(table, 1, 1), "2");
  EXPECT_EQ(cell(table, 1, 2), QString::fromUtf8("Detection status: Disable \u2192 Power On"));
  EXPECT_EQ(cell(table, 1, 0), timeline_time_text(recorder.history().back().time));
  EXPECT_TRUE(window->dropped_text().isEmpty());
}

TEST_F(TelemetryWindowTest, TheTableKeepsTenThousandRowsAndSaysSo) {
  for (int i = 0; i < 10'050; ++i) recorder.note("row " + std::to_string(i));
  QTableView& table = window->timeline_view();
  EXPECT_EQ(table.model()->rowCount(), 10'000);
  // 10050 notes less the 10000 kept drops rows 0 to 49, so row 50 is now the first.
  EXPECT_EQ(cell(table, 0, 2), "row 50");
  EXPECT_EQ(cell(table, 9'999, 2), "row 10049");
  EXPECT_EQ(window->dropped_text(), "The oldest 50 events were dropped; the newest 10000 are kept.");
}

TEST_F(TelemetryWindowTest, TheNewestRowStaysInSightUnlessTheUserScrolledAway) {
  QTableView& table = window->timeline_view();
  for (int i = 0; i < 200; ++i) recorder.note("row " + std::to_string(i));
  EXPECT_TRUE(newest_in_sight(table));
  table.verticalScrollBar()->setValue(0);  // the user looks at the oldest rows
  for (int i = 0; i < 20; ++i) recorder.note("more " + std::to_string(i));
  EXPECT_FALSE(newest_in_sight(table));
  // The 20 new rows must not move the view either.
  EXPECT_EQ(table.verticalScrollBar()->value(), 0);
  table.scrollToBottom();  // back at the end: it follows again
  recorder.note("newest");
  EXPECT_TRUE(newest_in_sight(table));
}

TEST_F(TelemetryWindowTest, AHiddenWindowCatchesUpWhenShown) {
  window->hide();
  pick_mode(kModeAuto);
  read();
  recorder.note("while hidden");
  window->show();
  QApplication::processEvents();
  // Two points for two reads: one made by the mode pick, one by read().
  EXPECT_EQ(charts().points(ChartQuantity::kVoltsRunning, 0).size(), 2);
  // The mode change and the note.
  EXPECT_EQ(window->timeline_view().model()->rowCount(), 2);
}

}  // namespace
}  // namespace qlm::test
