// Exploring the charts with the mouse and keys, through real events on the
// window: wheel zoom about the pointer, drag to pan, box zoom, double click
// and "Live" and End back to live; the two cursors and their readings; the
// marks of the chip's events and their timeline rows; the timeline's
// following of its last row.
#include <gtest/gtest.h>

#include <QDateTimeAxis>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>

#include "chart_style.h"
#include "chart_view.h"
#include "telemetry_window_fixture.h"
#include "timeline_model.h"

namespace qlm::test {
namespace {

class ExploreTest : public TelemetryWindowTest {
 protected:
  void SetUp() override {
    TelemetryWindowTest::SetUp();
    pick_mode(kModePowerManagement);
    window->clear();
  }

  // `n` cycles a second apart from 0 s, each voltage its own, painted.
  void cycles(int n) {
    for (int s = 0; s < n; ++s) cycle_at(s, 16000 + 7 * (s % 50));
    QApplication::processEvents();
  }
  int64_t at_s(double seconds) const { return chart_ms(start) + static_cast<int64_t>(seconds * 1000); }

  ChartView& view(ChartQuantity q = ChartQuantity::kMilliampsRunning) { return *charts().view(q); }
  // Where `ms` stands in `v`, half way down its plot.
  QPoint point_of(ChartView& v, int64_t ms) {
    return QPoint(static_cast<int>(std::lround(v.x_of(ms))), v.height() / 2);
  }
  // The time one pixel spans now, ms.
  int64_t ms_per_pixel(ChartView& v) { return v.time_at(101) - v.time_at(100); }

  void wheel(ChartView& v, QPoint at, int notches) {
    QWheelEvent event(QPointF(at), QPointF(v.viewport()->mapToGlobal(at)), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(v.viewport(), &event);
  }
  void drag(ChartView& v, Qt::MouseButton button, QPoint from, QPoint to, Qt::KeyboardModifiers keys = {}) {
    QTest::mousePress(v.viewport(), button, keys, from);
    for (int step = 1; step <= 4; ++step) {
      const QPoint at = from + (to - from) * step / 4;
      QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(v.viewport()->mapToGlobal(at)), Qt::NoButton,
                       button, keys);
      QApplication::sendEvent(v.viewport(), &move);
    }
    QTest::mouseRelease(v.viewport(), button, keys, to);
  }

  // Every chart's time axis is the span's.
  void expect_one_axis() {
    for (ChartQuantity q : kChartQuantities) {
      EXPECT_EQ(charts().time_axis(q)->min().toMSecsSinceEpoch(), charts().span().start()) << chart_title(q);
      EXPECT_EQ(charts().time_axis(q)->max().toMSecsSinceEpoch(), charts().span().end()) << chart_title(q);
    }
  }
  // The lines hold the cycles of the span (and one either side).
  void expect_lines_of_span() {
    const QList<QPointF> line = charts().points(ChartQuantity::kVoltsRunning, 0);
    ASSERT_FALSE(line.isEmpty());
    qsizetype inside = 0;
    for (const QPointF& p : line)
      if (p.x() >= charts().span().start() && p.x() <= charts().span().end()) ++inside;
    EXPECT_GE(inside, line.size() - 2);
    EXPECT_LE(line.front().x(), static_cast<qreal>(std::max(charts().span().start(), at_s(0))));
  }
};

TEST_F(ExploreTest, TheWheelZoomsTheTimeAxisAboutThePointer) {
  cycles(400);
  ChartView& v = view();
  const QPoint at = point_of(v, at_s(250));
  const int64_t under = v.time_at(at.x());
  const int64_t before = charts().span().span();
  wheel(v, at, 1);
  EXPECT_FALSE(charts().span().live());
  EXPECT_NEAR(static_cast<double>(charts().span().span()), before * 0.8, 1.0);
  EXPECT_NEAR(static_cast<double>(v.time_at(at.x())), static_cast<double>(under), static_cast<double>(ms_per_pixel(v)));
  expect_one_axis();
  expect_lines_of_span();
  wheel(v, at, -1);  // and out again
  EXPECT_NEAR(static_cast<double>(charts().span().span()), static_cast<double>(before), 1.0);
  EXPECT_NEAR(static_cast<double>(v.time_at(at.x())), static_cast<double>(under), static_cast<double>(ms_per_pixel(v)));
  EXPECT_TRUE(charts().live_button().isEnabled());
  // Drawn plainly while the wheel turns, in full (dashed, smoothed) once it rests.
  EXPECT_TRUE(charts().drawn_roughly());
  EXPECT_EQ(charts().legend_series(ChartQuantity::kVoltsRunning, 1)->pen().style(), Qt::SolidLine);
  QTRY_VERIFY_WITH_TIMEOUT(!charts().drawn_roughly(), 10'000);
  EXPECT_EQ(charts().legend_series(ChartQuantity::kVoltsRunning, 1)->pen().style(), Qt::CustomDashLine);
  EXPECT_TRUE(v.renderHints().testFlag(QPainter::Antialiasing));
}

TEST_F(ExploreTest, ADragPansBackAndLiveFollowingStopsUntilLiveOrEnd) {
  cycles(900);
  ChartView& v = view(ChartQuantity::kDegreesC);
  const int64_t end = charts().span().end();
  const QPoint from = point_of(v, at_s(700));
  const QPoint to = from + QPoint(200, 0);
  const int64_t moved = v.time_at(from.x()) - v.time_at(to.x());
  drag(v, Qt::LeftButton, from, to);
  EXPECT_FALSE(charts().span().live());
  EXPECT_NEAR(static_cast<double>(charts().span().end()), static_cast<double>(end + moved), 2.0 * ms_per_pixel(v));
  EXPECT_FALSE(charts().cursor(0)) << "a drag places no cursor";
  expect_one_axis();
  expect_lines_of_span();
  // Held: new cycles do not move it.
  const int64_t held = charts().span().end();
  for (int s = 900; s < 1000; ++s) cycle_at(s);
  EXPECT_EQ(charts().span().end(), held);
  // "Live" follows again.
  QTest::mouseClick(&charts().live_button(), Qt::LeftButton);
  EXPECT_TRUE(charts().span().live());
  EXPECT_GE(charts().span().end(), at_s(999));
  EXPECT_FALSE(charts().live_button().isEnabled());
  // And End.
  drag(v, Qt::LeftButton, from, to);
  ASSERT_FALSE(charts().span().live());
  // End, the focus on the chart just clicked.
  v.setFocus();
  QTest::keyClick(&v, Qt::Key_End);
  EXPECT_TRUE(charts().span().live());
  expect_lines_of_span();
}

TEST_F(ExploreTest, ABoxDragZoomsInOnItsTimesAndADoubleClickGoesBackToLive) {
  cycles(500);
  ChartView& v = view(ChartQuantity::kWatts);
  const QPoint from = point_of(v, at_s(300)), to = point_of(v, at_s(360));
  drag(v, Qt::RightButton, from, to);
  EXPECT_NEAR(static_cast<double>(charts().span().start()), static_cast<double>(at_s(300)), 1000.0);
  EXPECT_NEAR(static_cast<double>(charts().span().end()), static_cast<double>(at_s(360)), 1000.0);
  expect_one_axis();
  expect_lines_of_span();
  // Shift and the left button box too.
  drag(v, Qt::LeftButton, point_of(v, at_s(320)), point_of(v, at_s(330)), Qt::ShiftModifier);
  EXPECT_NEAR(static_cast<double>(charts().span().start()), static_cast<double>(at_s(320)), 200.0);
  EXPECT_NEAR(static_cast<double>(charts().span().end()), static_cast<double>(at_s(330)), 200.0);
  QTest::mouseDClick(v.viewport(), Qt::LeftButton, {}, point_of(v, at_s(325)));
  EXPECT_TRUE(charts().span().live());
  EXPECT_EQ(charts().span().span(), 10 * 60'000);
  EXPECT_FALSE(charts().cursor(0)) << "the double click's first click leaves no cursor";
  EXPECT_FALSE(charts().cursor(1));
}

TEST_F(ExploreTest, TwoCursorsTellTheTimeBetweenThemAndEachLinesValuesAtBoth) {
  cycles(120);
  ChartView& v = view();
  QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, point_of(v, at_s(40)));
  ASSERT_TRUE(charts().cursor(0));
  EXPECT_FALSE(charts().cursor(1));
  QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, point_of(v, at_s(100)));
  ASSERT_TRUE(charts().cursor(1));
  const int64_t a = *charts().cursor(0), b = *charts().cursor(1);
  EXPECT_NEAR(static_cast<double>(a), static_cast<double>(at_s(40)), static_cast<double>(ms_per_pixel(v)));
  EXPECT_NEAR(static_cast<double>(b), static_cast<double>(at_s(100)), static_cast<double>(ms_per_pixel(v)));
  auto* readout = charts().findChild<QLabel*>("cursor_readout");
  ASSERT_NE(readout, nullptr);
  EXPECT_TRUE(readout->isVisible());
  const QString text = readout->text();
  EXPECT_EQ(text, charts().cursor_text());
  EXPECT_TRUE(text.contains(QStringLiteral("B\u2212A %1 s").arg((b - a) / 1000.0, 0, 'f', 1))) << text.toStdString();
  // Port 1's voltage at each, and the difference, from the cycles nearest.
  auto nearest = [&](int64_t ms) { return static_cast<std::size_t>(std::llround((ms - at_s(0)) / 1000.0)); };
  const double va = recorder.value(nearest(a), ChartQuantity::kVoltsRunning, 0);
  const double vb = recorder.value(nearest(b), ChartQuantity::kVoltsRunning, 0);
  const QString volts = QStringLiteral("Port 1 %1\u2192%2 (\u0394%3)").arg(va, 0, 'f', 2).arg(vb, 0, 'f', 2).arg(vb - va, 0, 'f', 2);
  EXPECT_TRUE(text.contains(volts)) << text.toStdString() << "\nwants " << volts.toStdString();
  // A drag on a cursor moves it (and pans nothing).
  const int64_t span_end = charts().span().end();
  drag(v, Qt::LeftButton, point_of(v, a), point_of(v, at_s(70)));
  EXPECT_NEAR(static_cast<double>(*charts().cursor(0)), static_cast<double>(at_s(70)), static_cast<double>(ms_per_pixel(v)));
  EXPECT_EQ(*charts().cursor(1), b);
  EXPECT_EQ(charts().span().end(), span_end);
  EXPECT_TRUE(charts().span().live());
  // A third click moves the nearer cursor.
  QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, point_of(v, at_s(95)));
  EXPECT_NEAR(static_cast<double>(*charts().cursor(1)), static_cast<double>(at_s(95)), static_cast<double>(ms_per_pixel(v)));
}

TEST_F(ExploreTest, TheChipsEventsAreMarkedAndAClickOnAMarkSelectsItsRow) {
  cycles(60);
  fake.registers[register_byte(kRegDetectStatus, 2)] = 2;  // port 3 powered at 60 s
  cycle_at(60);
  for (int s = 61; s < 120; ++s) cycle_at(s);
  QApplication::processEvents();
  const std::vector<std::size_t> marks = charts().marks_between(charts().span().start(), charts().span().end());
  ASSERT_FALSE(marks.empty());
  const EventTimeline& timeline = recorder.timeline();
  const std::size_t row = marks.front();
  EXPECT_EQ(timeline[row].port, 3);
  EXPECT_EQ(chart_ms(timeline[row].time), at_s(60));
  ChartView& v = view(ChartQuantity::kVoltsRunning);
  const QPoint on_mark(static_cast<int>(std::lround(v.x_of(at_s(60)))), ChartView::kTopRoom - 3);
  QTest::mouseMove(v.viewport(), on_mark);
  EXPECT_EQ(v.hover_shown(), timeline_mark_text(timeline[row]));
  EXPECT_TRUE(v.hover_shown().contains("Port 3: Detection status")) << v.hover_shown().toStdString();
  QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, on_mark);
  QTableView& table = window->timeline_view();
  ASSERT_TRUE(table.selectionModel()->currentIndex().isValid() || !table.selectionModel()->selectedRows().isEmpty());
  EXPECT_EQ(table.selectionModel()->selectedRows().value(0).row(), static_cast<int>(row));
  EXPECT_FALSE(charts().cursor(0)) << "a click on a mark places no cursor: " << *charts().cursor(0) - at_s(60);
}

TEST_F(ExploreTest, AClickOnATimelineRowPutsTheCursorAtItsMomentAndBringsItIntoView) {
  fake.registers[register_byte(kRegDetectStatus, 1)] = 2;
  for (int s = 0; s < 30; ++s) cycle_at(s);
  fake.registers[register_byte(kRegDetectStatus, 1)] = 0;  // port 2 off at 30 s
  for (int s = 30; s < 1500; ++s) cycle_at(s);
  QApplication::processEvents();
  QTableView& table = window->timeline_view();
  int row = -1;
  for (int r = 0; r < table.model()->rowCount(); ++r)
    if (chart_ms(recorder.timeline()[static_cast<std::size_t>(r)].time) == at_s(30)) row = r;
  ASSERT_GE(row, 0);
  table.scrollTo(table.model()->index(row, 0));
  const QRect cell = table.visualRect(table.model()->index(row, 2));
  QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, cell.center());
  ASSERT_TRUE(charts().cursor(0));
  EXPECT_EQ(*charts().cursor(0), at_s(30));
  // The moment was off the live span (which shows the last ten minutes): the span went to it.
  EXPECT_FALSE(charts().span().live());
  EXPECT_LE(charts().span().start(), at_s(30));
  EXPECT_GE(charts().span().end(), at_s(30));
  expect_one_axis();
}

// Whether the last row is inside the view's viewport.
bool last_row_in_sight(QTableView& table) {
  QApplication::processEvents();
  const QModelIndex last = table.model()->index(table.model()->rowCount() - 1, 0);
  return table.viewport()->rect().intersects(table.visualRect(last));
}

TEST_F(ExploreTest, TheTimelineOpensOnItsLastRowsAndFollowsUntilScrolledAway) {
  // Opened for the first time (made anew) with the rows of a long run.
  window.reset();
  for (int i = 0; i < 300; ++i) recorder.note("row " + std::to_string(i));
  window = std::make_unique<TelemetryWindow>(recorder, &log);
  window->show();
  QTableView& table = window->timeline_view();
  EXPECT_TRUE(last_row_in_sight(table)) << "opened with more rows than fit " << table.verticalScrollBar()->value() << " of " << table.verticalScrollBar()->maximum();
  // A taller window: still on its last row.
  window->resize(window->width(), window->height() + 120);
  EXPECT_TRUE(last_row_in_sight(table));
  recorder.note("newest");
  EXPECT_TRUE(last_row_in_sight(table));
  // Scrolled up by the user (the wheel on the table): it stays there.
  QWheelEvent up(QPointF(table.viewport()->rect().center()), QPointF(table.viewport()->mapToGlobal(table.viewport()->rect().center())),
                 QPoint(), QPoint(0, 360), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(table.viewport(), &up);
  const int value = table.verticalScrollBar()->value();
  ASSERT_LT(value, table.verticalScrollBar()->maximum());
  for (int i = 0; i < 20; ++i) recorder.note("more " + std::to_string(i));
  EXPECT_FALSE(last_row_in_sight(table));
  EXPECT_EQ(table.verticalScrollBar()->value(), value);
  // The scroll bar to its end: back on the last row, and following again.
  QTest::keyClick(table.verticalScrollBar(), Qt::Key_End);
  recorder.note("newest again");

  EXPECT_TRUE(last_row_in_sight(table));
}

}  // namespace
}  // namespace qlm::test
