// The charts: the points of the cycles that ran, the time window, the bounds,
// pause and clear.
#include <gtest/gtest.h>

#include <QChart>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QImage>
#include <QChartView>
#include <QLegend>
#include <QMouseEvent>
#include <QToolTip>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "chart_legend.h"
#include "chart_view.h"
#include <QValueAxis>

#include "telemetry_window_fixture.h"
#include "timeline_model.h"

namespace qlm::test {
namespace {

// Cycles one second apart put 600 gaps between the ends of a ten-minute axis, hence 601 points
// when a cycle falls on each end.
constexpr std::size_t kPointsIn10Minutes = 10 * 60 + 1;  // both ends included

// Goes through the same conversion as the plotted points, so a cycle's time can be compared
// exactly with a point's x and with an axis end in milliseconds.
int64_t ms_of(Clock::time_point t) { return chart_ms(t); }

}  // namespace

// The measured cycles held whose time is on the time axis now, and the one
// before them, from which the lines run in at the left edge.
std::size_t TelemetryWindowTest::held_in_window() {
  const int64_t from = charts().time_axis(ChartQuantity::kVoltsRunning)->min().toMSecsSinceEpoch();
  std::size_t n = 0;
  bool before = false;
  for (std::size_t i = 0; i < recorder.history().size(); ++i) {
    if (chart_ms(recorder.history()[i].time) >= from) {
      if (recorder.history()[i].measured) ++n;
    } else {
      before = recorder.history()[i].measured;
    }
  }
  return n + (before ? 1 : 0);
}

namespace {

// The expected texts are looked up by the numeric value of the quantity, so both lists must keep
// the enum's order: "Watts" and "Power (W)" sit at index 3.
TEST_F(TelemetryWindowTest, TheWindowHasItsTitleAndFourChartsOfFourPortsWithTheirUnits) {
  EXPECT_EQ(window->windowTitle(), "QLM6610 telemetry");
  const std::vector<QString> titles{"Volts Running", "mA. Running", "Degrees Celsius", "Watts"};
  const std::vector<QString> axes{"Voltage (V)", "Current (mA)", "Temp. (\u00B0C)", "Power (W)"};
  // Stops the test before the loop if a quantity is added without its texts, as the index would
  // then run past the end of the lists.
  ASSERT_EQ(kChartQuantities.size(), titles.size());
  for (ChartQuantity q : kChartQuantities) {
    EXPECT_EQ(charts().chart(q)->title(), titles[static_cast<std::size_t>(q)]);
    EXPECT_EQ(charts().value_axis(q)->titleText(), axes[static_cast<std::size_t>(q)]);
    for (int p = 0; p < kPortCount; ++p)
      EXPECT_EQ(charts().legend_series(q, p)->name(), QStringLiteral("Port %1").arg(p + 1));
  }
  // Four port lines and one more for the module's total.
  EXPECT_EQ(charts().line_count(ChartQuantity::kWatts), kPortCount + 1);
  EXPECT_EQ(charts().legend_series(ChartQuantity::kWatts, TimeCharts::kTotalLine)->name(), "Total");
  // The time axis is labelled once, below the lowest chart.
  EXPECT_EQ(charts().time_axis(ChartQuantity::kWatts)->titleText(), "Time of day (hh:mm:ss)");
}

TEST_F(TelemetryWindowTest, SeriesHoldThePointsOfTheCyclesThatRan) {
  // Picking the mode runs a cycle of its own, so it supplies the first point, before the five
  // reads below.
  pick_mode(kModePowerManagement);
  for (int i = 0; i < 5; ++i) {
    // Port 3 gets raw currents 0, 40, 80, 120 and 160, and port 2 a temperature whose low byte
    // rises from 200 to 204, so successive points differ and a shifted one shows.
    fake.registers[register_byte(kRegCurrentLow, 2)] = static_cast<int16_t>(40 * i);
    fake.registers[register_byte(kRegTemperatureLow, 1)] = static_cast<int16_t>(200 + i);
    fake.registers[register_byte(kRegTemperatureLow + 1, 1)] = 0x1A;
    read();
  }
  fake.transfer_status = 5;  // a cycle with failed reads plots nothing
  read();
  const auto& history = recorder.history();
  // One cycle from the mode, five good reads and the failed one. The failed cycle still enters the
  // history, which is why the lines hold one point fewer than it.
  ASSERT_EQ(history.size(), 7u);
  for (ChartQuantity q : kChartQuantities)
    for (int p = 0; p < kPortCount; ++p) {
      const QList<QPointF> s = charts().points(q, p);
      // Must stop here on a wrong count, since the loop below indexes six points.
      ASSERT_EQ(s.size(), 6) << chart_title(q) << " port " << p + 1;
      for (int i = 0; i < 6; ++i) {
        // Point i matches history entry i because the failed cycle comes last; a failure in the
        // middle would shift the later points against the history.
        EXPECT_EQ(s[i].x(), static_cast<qreal>(ms_of(history[i].time)));
        EXPECT_EQ(s[i].y(), recorder.value(i, q, p));
      }
    }
  // Index 5 is the last good cycle: raw 160 / 36.4078 gives about 4.39 mA.
  EXPECT_NEAR(charts().points(ChartQuantity::kMilliampsRunning, 2)[5].y(), 160 / 36.4078, 1e-4);
  // The two bytes join as 26 * 256 + 204 = 6860, and 6860 / 219 gives about 31.32 degrees.
  EXPECT_NEAR(charts().points(ChartQuantity::kDegreesC, 1)[5].y(), (0x1A * 256 + 204) / 219.0, 1e-4);
  // The axes: ten minutes up to within one step after the newest cycle,
  // values inside the value axis.
  const QDateTimeAxis* time = charts().time_axis(ChartQuantity::kVoltsRunning);
  // The axis end moves in steps, not with each cycle. It may equal the newest cycle's time but
  // must lie less than one step beyond it, while the span stays exactly ten minutes.
  const int64_t end = time->max().toMSecsSinceEpoch();
  EXPECT_GE(end, ms_of(history.back().time));
  EXPECT_LT(end, ms_of(history.back().time) + charts().step_ms());
  EXPECT_EQ(end - time->min().toMSecsSinceEpoch(), 10 * 60 * 1000);
  const QValueAxis* amps = charts().value_axis(ChartQuantity::kMilliampsRunning);
  EXPECT_LE(amps->min(), 0.0);
  EXPECT_GE(amps->max(), 160 / 36.4078);
}

TEST_F(TelemetryWindowTest, ALineHoldsEachCycleOnceInOrderAsItsPartsMoveOn) {
  // Cycles enough for the tail to move on many times and the axis to step
  // on twice; each its own voltage.
  for (int s = 0; s < 150; ++s) {
    // The raw voltage rises by 10 each second, so a point that is doubled, lost or out of order
    // changes the list.
    cycle_at(s, 16000 + 10 * s);
    const QList<QPointF> line = charts().points(ChartQuantity::kVoltsRunning, 2);
    const int64_t from = charts().time_axis(ChartQuantity::kVoltsRunning)->min().toMSecsSinceEpoch();
    QList<QPointF> expected;
    // The expected line is rebuilt from the whole history each time, independently of how the
    // charts split and move their parts.
    for (std::size_t i = 0; i < recorder.history().size(); ++i)
      if (ms_of(recorder.history()[i].time) >= from)
        expected.append(QPointF(static_cast<qreal>(ms_of(recorder.history()[i].time)),
                                recorder.value(i, ChartQuantity::kVoltsRunning, 2)));
    // Compared after each cycle and stopped at the first mismatch, so the message names the cycle
    // at which the line went wrong.
    ASSERT_EQ(line, expected) << "after " << s + 1 << " cycles";
  }
}

TEST_F(TelemetryWindowTest, AllChartsShareOneTimeAxisRange) {
  for (int s = 0; s < 30; ++s) cycle_at(s);
  const QDateTimeAxis* first = charts().time_axis(ChartQuantity::kVoltsRunning);
  for (ChartQuantity q : kChartQuantities) {
    EXPECT_EQ(charts().time_axis(q)->min(), first->min());
    EXPECT_EQ(charts().time_axis(q)->max(), first->max());
  }
}

TEST_F(TelemetryWindowTest, BoundsHoldAfterMoreThanADayOfCycles) {
  window->hide();  // the charts catch up once, when the window shows again
  const int64_t cycles = static_cast<int64_t>(kHistoryCapacity) + 300;
  for (int64_t s = 0; s < cycles; ++s) cycle_at(s);
  window->show();
  EXPECT_EQ(recorder.history().size(), kHistoryCapacity);
  EXPECT_GE(held_in_window(), kPointsIn10Minutes - 1);
  EXPECT_LE(held_in_window(), kPointsIn10Minutes + 1);
  EXPECT_EQ(charts().points(ChartQuantity::kVoltsRunning, 0).size(), static_cast<qsizetype>(held_in_window()));
  // Shown, the lines keep to their window as it moves on.
  for (int64_t s = cycles; s < cycles + 1200; ++s) {
    cycle_at(s);
    ASSERT_EQ(charts().points(ChartQuantity::kDegreesC, 3).size(), static_cast<qsizetype>(held_in_window()))
        << "at " << s;
  }
  // The longest window holds an hour.
  window->window_choice().setCurrentIndex(2);
  emit window->window_choice().activated(2);
  EXPECT_EQ(charts().window_minutes(), 60);
  EXPECT_EQ(charts().points(ChartQuantity::kMilliampsRunning, 1).size(), static_cast<qsizetype>(held_in_window()));
  EXPECT_GE(held_in_window(), 59u * 60u);
}

TEST_F(TelemetryWindowTest, TheTimeWindowIsOneTenOrSixtyMinutes) {
  for (int64_t s = 0; s < 2 * 3600; s += 10) cycle_at(s);
  QComboBox& choice = window->window_choice();
  ASSERT_EQ(choice.count(), 3);
  EXPECT_EQ(choice.currentText(), "Last 10 minutes");
  for (int index : {0, 2, 1}) {
    choice.setCurrentIndex(index);
    emit choice.activated(index);
    const int minutes = TimeCharts::kWindowMinutes[static_cast<std::size_t>(index)];
    const QDateTimeAxis* axis = charts().time_axis(ChartQuantity::kDegreesC);
    EXPECT_EQ(axis->max().toMSecsSinceEpoch() - axis->min().toMSecsSinceEpoch(), minutes * 60'000);
    const std::size_t held = held_in_window();
    EXPECT_EQ(charts().points(ChartQuantity::kDegreesC, 0).size(), static_cast<qsizetype>(held));
    EXPECT_GE(held, static_cast<std::size_t>(minutes * 6)) << minutes << " minutes";
  }
}

TEST_F(TelemetryWindowTest, PausedChartsStandStillWhileDataArrive) {
  cycle_at(0, 16000);
  window->button("pause")->click();
  EXPECT_TRUE(window->paused());
  EXPECT_EQ(window->button("pause")->text(), "Resume");
  // Kept from before the new cycles, to show that neither the points nor the axis move during the
  // pause.
  const QDateTime end = charts().time_axis(ChartQuantity::kVoltsRunning)->max();
  for (int s = 1; s <= 50; ++s) cycle_at(s, 16000 + 10 * s);
  EXPECT_EQ(charts().points(ChartQuantity::kVoltsRunning, 0).size(), 1);
  EXPECT_EQ(charts().time_axis(ChartQuantity::kVoltsRunning)->max(), end);
  // The pause stops the drawing and not the recorder: the first cycle and the 50 that followed are
  // all there.
  EXPECT_EQ(recorder.history().size(), 51u);
  window->button("pause")->click();
  EXPECT_EQ(window->button("pause")->text(), "Pause");
  // Resuming fills in what arrived meanwhile, so the line has no gap where the pause was.
  EXPECT_EQ(charts().points(ChartQuantity::kVoltsRunning, 0).size(), 51);
  // The last cycle had raw voltage 16000 + 10 * 50 = 16500, and 16500 / 350.637 gives about 47.06
  // V.
  EXPECT_NEAR(charts().points(ChartQuantity::kVoltsRunning, 0)[50].y(), 16500 / 350.637, 1e-3);
  EXPECT_GT(charts().time_axis(ChartQuantity::kVoltsRunning)->max(), end);
}

TEST_F(TelemetryWindowTest, ClearEmptiesChartsAndTimeline) {
  pick_mode(kModeAuto);
  read();
  // One click empties the recorder's history as well as the charts and the timeline.
  window->button("clear")->click();
  EXPECT_EQ(charts().points(ChartQuantity::kVoltsRunning, 0).size(), 0);
  EXPECT_EQ(window->timeline_model().rowCount(), 0);
  EXPECT_EQ(recorder.history().size(), 0u);
  // A cycle after the clear starts the line again with a single point, so nothing of the old line
  // comes back.
  read();
  EXPECT_EQ(charts().points(ChartQuantity::kVoltsRunning, 0).size(), 1);
}

// Port `p` (0 to 3) at `volts` and `milliamps` in the fake chip's registers.
void set_port(FakeAdapter& fake, int p, double volts, double milliamps) {
  // Turns the values into the chip's counts, rounded to the nearest by adding a half, which is
  // right for values of zero or more. For example 47.5 V is 16655.26 counts, stored as 16655, and
  // 100 mA is 3640.78, stored as 3641.
  const int v = static_cast<int>(volts * 350.637 + 0.5), a = static_cast<int>(milliamps * 36.4078 + 0.5);
  // Each count is split over two registers, low byte first: 16655 is 0x410F, so 0x0F goes here and
  // 0x41 into the next one.
  fake.registers[register_byte(kRegVoltageLow, p)] = static_cast<int16_t>(v & 0xFF);
  fake.registers[register_byte(kRegVoltageLow + 1, p)] = static_cast<int16_t>(v >> 8);
  fake.registers[register_byte(kRegCurrentLow, p)] = static_cast<int16_t>(a & 0xFF);
  fake.registers[register_byte(kRegCurrentLow + 1, p)] = static_cast<int16_t>(a >> 8);
}

TEST_F(TelemetryWindowTest, TheWattsChartPlotsEachPortsPowerAndTheModulesTotal) {
  // Port 2 is off; the others give 4.75 W, 7.14 W and 15.168 W, together 27.058 W.
  const std::array<std::pair<double, double>, kPortCount> ports{{{47.5, 100}, {0, 0}, {47.6, 150}, {47.4, 320}}};
  pick_mode(kModePowerManagement);
  // Drops the point that picking the mode plotted before the registers were set, so the one cycle
  // read below is entry 0.
  window->clear();
  for (int p = 0; p < kPortCount; ++p) set_port(fake, p, ports[p].first, ports[p].second);
  read();
  double total = 0;
  for (int p = 0; p < kPortCount; ++p) {
    const QList<QPointF> watts = charts().points(ChartQuantity::kWatts, p);
    ASSERT_EQ(watts.size(), 1);
    // Power worked out from the recorder's own volts and milliamps carries the same rounding to
    // counts as the chart, so it is held to 1e-4. The check against the values set below needs the
    // wider 0.01.
    const double expected = power_watts(recorder.value(0, ChartQuantity::kVoltsRunning, p),
                                        recorder.value(0, ChartQuantity::kMilliampsRunning, p));
    EXPECT_NEAR(watts[0].y(), expected, 1e-4) << "port " << p + 1;
    EXPECT_NEAR(watts[0].y(), ports[p].first * ports[p].second / 1000, 0.01) << "port " << p + 1;
    total += expected;
  }
  const QList<QPointF> sum = charts().points(ChartQuantity::kWatts, TimeCharts::kTotalLine);
  ASSERT_EQ(sum.size(), 1);
  EXPECT_NEAR(sum[0].y(), total, 1e-4);
  EXPECT_NEAR(sum[0].y(), 4.75 + 7.14 + 15.168, 0.02);
  // The power axis holds the total with round ticks.
  const QValueAxis* axis = charts().value_axis(ChartQuantity::kWatts);
  EXPECT_LE(axis->min(), 0.0);
  EXPECT_GE(axis->max(), total);
}

TEST_F(TelemetryWindowTest, TheValueAxesTicksAreRoundAndCoverTheData) {
  // Port 2 at 0 V makes the data reach from zero to 47.5 V, so the axis has to cover both.
  for (int p = 0; p < kPortCount; ++p) set_port(fake, p, p == 1 ? 0 : 47.5, 100);
  pick_mode(kModePowerManagement);
  for (int i = 0; i < 5; ++i) read();
  const QValueAxis* volts = charts().value_axis(ChartQuantity::kVoltsRunning);
  // Dynamic ticks are counted from the anchor in steps of the interval, whatever the axis ends
  // are. From 0 in steps of 10 they fall on 0, 10 and so on up to 50; with a fixed number of ticks
  // the labels would follow the axis ends instead.
  EXPECT_EQ(volts->tickType(), QValueAxis::TicksDynamic);
  EXPECT_EQ(volts->tickAnchor(), 0.0);
  EXPECT_EQ(volts->tickInterval(), 10.0);
  // A labelled tick at 50 V above the data at 47.5 V, inside the axis.
  EXPECT_GE(volts->max(), 50.0);
  EXPECT_LT(volts->max(), 60.0);
  EXPECT_EQ(volts->labelFormat(), "%.0f");
}

TEST_F(TelemetryWindowTest, ASearchingPortsDetectionPulsesAreDotsNotALine) {
  pick_mode(kModePowerManagement);
  // Removes the mode's own cycle, so that the six cycles below make exactly six points.
  window->clear();
  for (int p = 0; p < kPortCount; ++p) set_port(fake, p, 47.5, 100);
  for (int i = 0; i < 6; ++i) {
    // Port 2 searches: its voltage alternates between the pulse and none.
    fake.registers[register_byte(kRegDetectStatus, 1)] = 1;
    // Odd cycles read 8.1 V and even ones 0.3 V, with no current. Joined as a line this would be a
    // zigzag that looks like a running voltage.
    set_port(fake, 1, i % 2 ? 8.1 : 0.3, 0);
    read();
  }
  const QList<QPointF> line = charts().points(ChartQuantity::kVoltsRunning, 1);
  const QList<QPointF> dots = charts().dots(1);
  ASSERT_EQ(line.size(), 6);
  ASSERT_EQ(dots.size(), 6);
  for (int i = 0; i < 6; ++i) {
    // The line keeps a point at zero for each searching cycle instead of leaving a gap, and the
    // measured voltage goes to the dot at the same time.
    EXPECT_EQ(line[i].y(), 0.0) << "no running voltage";
    EXPECT_NEAR(dots[i].y(), i % 2 ? 8.1 : 0.3, 0.01);
    EXPECT_EQ(dots[i].x(), line[i].x());
  }
  EXPECT_TRUE(charts().dots(0).isEmpty()) << "a powered port draws its line";
  EXPECT_NEAR(charts().points(ChartQuantity::kVoltsRunning, 0).back().y(), 47.5, 0.01);
}

TEST_F(TelemetryWindowTest, AClickOnALegendEntryHidesThePortInEveryChartAndAnotherShowsIt) {
  pick_mode(kModePowerManagement);
  window->clear();
  for (int p = 0; p < kPortCount; ++p) set_port(fake, p, 47.5, p == 3 ? 320 : 100);
  read();
  const QValueAxis* amps = charts().value_axis(ChartQuantity::kMilliampsRunning);
  EXPECT_GE(amps->max(), 320.0);
  // One legend for the four charts, none of their own.
  for (ChartQuantity q : kChartQuantities) EXPECT_FALSE(charts().chart(q)->legend()->isVisible());
  QToolButton& port4 = charts().legend().entry(3);
  EXPECT_EQ(port4.text(), "Port 4");
  QTest::mouseClick(&port4, Qt::LeftButton);
  EXPECT_FALSE(charts().line_visible(3));
  EXPECT_FALSE(port4.isChecked());
  for (ChartQuantity q : kChartQuantities) {
    EXPECT_FALSE(charts().legend_series(q, 3)->isVisible()) << chart_title(q);
    EXPECT_TRUE(charts().legend_series(q, 2)->isVisible()) << chart_title(q);
  }
  EXPECT_LT(amps->max(), 320.0) << "the axis follows the ports shown";
  read();  // a cycle while hidden
  QTest::mouseClick(&port4, Qt::LeftButton);
  EXPECT_TRUE(charts().line_visible(3));
  for (ChartQuantity q : kChartQuantities) EXPECT_TRUE(charts().legend_series(q, 3)->isVisible());
  EXPECT_EQ(charts().points(ChartQuantity::kMilliampsRunning, 3).size(), 2);
  EXPECT_GE(amps->max(), 320.0);
  // The total hides alike; hidden from code, the legend shows it.
  QTest::mouseClick(&charts().legend().entry(TimeCharts::kTotalLine), Qt::LeftButton);
  EXPECT_FALSE(charts().legend_series(ChartQuantity::kWatts, TimeCharts::kTotalLine)->isVisible());
  charts().set_line_visible(0, false);
  EXPECT_FALSE(charts().legend().entry(0).isChecked());
}

TEST_F(TelemetryWindowTest, HoveringTellsTheTimeAndEachShownPortsValueThere) {
  const std::array<double, kPortCount> volts{47.52, 0.0, 47.61, 47.43};
  for (int p = 0; p < kPortCount; ++p) set_port(fake, p, volts[p], 100);
  for (int s = 0; s < 10; ++s) cycle_at_registers(s);
  // 300 ms after one cycle and 700 ms before the next, so the text must come from the nearer one
  // and show its time, not the pointer's.
  const int64_t at = chart_ms(start + std::chrono::seconds(4)) + 300;  // nearest: the cycle at 4 s
  const QString time = QDateTime::fromMSecsSinceEpoch(chart_ms(start + std::chrono::seconds(4))).toString("HH:mm:ss");
  QStringList expected{time};
  for (int p = 0; p < kPortCount; ++p)
    expected << QStringLiteral("Port %1: %2 V").arg(p + 1).arg(recorder.value(4, ChartQuantity::kVoltsRunning, p), 0, 'f', 2);
  EXPECT_EQ(charts().hover_text(ChartQuantity::kVoltsRunning, at), expected.join('\n'));
  // Guards the expected text itself, which is built from the recorder: 47.52 V is 16662 counts and
  // reads back as 47.52, so zeros on both sides cannot pass.
  EXPECT_TRUE(expected[1].startsWith("Port 1: 47.5")) << expected[1].toStdString();
  // A hidden port is left out; the watts chart adds the total.
  charts().set_line_visible(1, false);
  const QString watts = charts().hover_text(ChartQuantity::kWatts, at);
  EXPECT_FALSE(watts.contains("Port 2")) << watts.toStdString();
  EXPECT_TRUE(watts.contains(QStringLiteral("Total: %1 W").arg(recorder.total_watts(4), 0, 'f', 2))) << watts.toStdString();
  // Nothing plotted near the pointer: nothing to tell.
  EXPECT_EQ(charts().hover_text(ChartQuantity::kVoltsRunning, chart_ms(start + std::chrono::seconds(30))), "");
}

TEST_F(TelemetryWindowTest, MovingThePointerOverAChartShowsTheHoverValuesInTheChart) {
  for (int p = 0; p < kPortCount; ++p) set_port(fake, p, 47.5, 100);
  for (int s = 0; s < 10; ++s) cycle_at_registers(s);
  QApplication::processEvents();
  ChartView* view = charts().view(ChartQuantity::kWatts);
  const QImage before = view->grab().toImage();
  const int64_t at = chart_ms(start + std::chrono::seconds(6));
  const QPoint in_view(static_cast<int>(std::lround(view->x_of(at))), view->height() / 2);
  QTest::mouseMove(view->viewport(), in_view);
  const QString expected = charts().hover_text(ChartQuantity::kWatts, view->time_at(in_view.x()));
  ASSERT_FALSE(expected.isEmpty());
  EXPECT_EQ(view->hover_shown().toStdString(), expected.toStdString());
  EXPECT_TRUE(expected.contains("Total: ")) << expected.toStdString();
  // Painted in the chart itself (no tool tip window, which needs none of a
  // window manager but may be kept from showing by one).
  EXPECT_NE(view->grab().toImage(), before);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(view, &leave);
  EXPECT_EQ(view->hover_shown().toStdString(), "");
}

}  // namespace
}  // namespace qlm::test

namespace qlm::test {
namespace {

// Every item of the charts' scenes drawn afresh, none from a kept picture.
void draw_afresh(TimeCharts& charts) {
  // The scene lists nested items too, so this reaches the lines inside each chart. The change
  // stays: a picture with the caches in use must be taken before this call.
  for (ChartQuantity q : kChartQuantities)
    for (QGraphicsItem* item : charts.chart(q)->scene()->items()) item->setCacheMode(QGraphicsItem::NoCache);
}

// The pixels of `a` and `b` (of one size) whose colours differ by more than
// `levels` in a channel.
int pixels_apart(const QImage& a, const QImage& b, int levels) {
  // One common format lets the channels be compared as plain numbers. The loops run over the size
  // of `a` and read `b` at the same places, so the caller must check first that the sizes agree.
  const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
  int apart = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      // A pixel counts once however many channels differ, and a difference of exactly `levels`
      // still passes.
      if (std::abs(qRed(p) - qRed(q)) > levels || std::abs(qGreen(p) - qGreen(q)) > levels ||
          std::abs(qBlue(p) - qBlue(q)) > levels || std::abs(qAlpha(p) - qAlpha(q)) > levels)
        ++apart;
    }
  return apart;
}

TEST_F(TelemetryWindowTest, LinesRepaintedCycleByCycleLookAsIfDrawnAfresh) {
  pick_mode(kModePowerManagement);
  window->clear();
  // Two and a half minutes of cycles, painted one by one: the axes step on
  // twice, and each line's body changes with them.
  for (int s = 0; s < 150; ++s) {
    // Voltage repeats every 7 cycles and current every 11, so the lines rise and drop back all the
    // time. At s = 13 port 1 has 40 + 6 = 46 V and 100 + 2 = 102 mA.
    for (int p = 0; p < kPortCount; ++p) set_port(fake, p, 40 + p + (s % 7), 100 + 30 * p + (s % 11));
    cycle_at_registers(s);
    // Paints after each cycle. Without it the updates would merge into one paint at the end, and
    // the step-by-step repainting would go untested.
    QApplication::processEvents();
  }
  // Taken first, while the kept pictures from the 150 repaints are still in use.
  const QImage painted = charts().grab().toImage();
  draw_afresh(charts());
  const QImage afresh = charts().grab().toImage();
  ASSERT_EQ(painted.size(), afresh.size());
  // A line kept as a picture is blended onto the chart in one go: a level or
  // two apart where lines cross, never a line missing or out of place.
  EXPECT_EQ(pixels_apart(painted, afresh, 8), 0);
}

}  // namespace
}  // namespace qlm::test
