// The charts: the points of the cycles that ran, the time window, the bounds,
// pause and clear.
#include <gtest/gtest.h>

#include <QChart>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QPushButton>
#include <QValueAxis>

#include "telemetry_window_fixture.h"
#include "timeline_model.h"

namespace qlm::test {
namespace {

constexpr std::size_t kPointsIn10Minutes = 10 * 60 + 1;  // both ends included

int64_t ms_of(Clock::time_point t) { return chart_ms(t); }

}  // namespace

// The measured cycles held whose time is on the time axis now.
std::size_t TelemetryWindowTest::held_in_window() {
  const int64_t from = charts().time_axis(ChartQuantity::kVoltsRunning)->min().toMSecsSinceEpoch();
  std::size_t n = 0;
  for (std::size_t i = 0; i < recorder.history().size(); ++i)
    if (recorder.history()[i].measured && chart_ms(recorder.history()[i].time) >= from) ++n;
  return n;
}

namespace {

TEST_F(TelemetryWindowTest, TheWindowHasItsTitleAndThreeChartsOfFourPorts) {
  EXPECT_EQ(window->windowTitle(), "QLM6610 telemetry");
  const std::vector<QString> titles{"Volts Running", "mA. Running", "Degrees Celsius"};
  for (ChartQuantity q : kChartQuantities) {
    EXPECT_EQ(charts().chart(q)->title(), titles[static_cast<std::size_t>(q)]);
    for (int p = 0; p < kPortCount; ++p)
      EXPECT_EQ(charts().legend_series(q, p)->name(), QStringLiteral("Port %1").arg(p + 1));
  }
}

TEST_F(TelemetryWindowTest, SeriesHoldThePointsOfTheCyclesThatRan) {
  pick_mode(kModePowerManagement);
  for (int i = 0; i < 5; ++i) {
    fake.registers[register_byte(kRegCurrentLow, 2)] = static_cast<int16_t>(40 * i);
    fake.registers[register_byte(kRegTemperatureLow, 1)] = static_cast<int16_t>(200 + i);
    fake.registers[register_byte(kRegTemperatureLow + 1, 1)] = 0x1A;
    read();
  }
  fake.transfer_status = 5;  // a cycle with failed reads plots nothing
  read();
  const auto& history = recorder.history();
  ASSERT_EQ(history.size(), 7u);
  for (ChartQuantity q : kChartQuantities)
    for (int p = 0; p < kPortCount; ++p) {
      const QList<QPointF> s = charts().points(q, p);
      ASSERT_EQ(s.size(), 6) << chart_title(q) << " port " << p + 1;
      for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(s[i].x(), static_cast<qreal>(ms_of(history[i].time)));
        EXPECT_EQ(s[i].y(), recorder.value(i, q, p));
      }
    }
  EXPECT_NEAR(charts().points(ChartQuantity::kMilliampsRunning, 2)[5].y(), 160 / 36.4078, 1e-4);
  EXPECT_NEAR(charts().points(ChartQuantity::kDegreesC, 1)[5].y(), (0x1A * 256 + 204) / 219.0, 1e-4);
  // The axes: ten minutes up to within one step after the newest cycle,
  // values inside the value axis.
  const QDateTimeAxis* time = charts().time_axis(ChartQuantity::kVoltsRunning);
  const int64_t end = time->max().toMSecsSinceEpoch();
  EXPECT_GE(end, ms_of(history.back().time));
  EXPECT_LT(end, ms_of(history.back().time) + charts().step_ms());
  EXPECT_EQ(end - time->min().toMSecsSinceEpoch(), 10 * 60 * 1000);
  const QValueAxis* amps = charts().value_axis(ChartQuantity::kMilliampsRunning);
  EXPECT_LE(amps->min(), 0.0);
  EXPECT_GE(amps->max(), 160 / 36.4078);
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
  EXPECT_LE(held_in_window(), kPointsIn10Minutes);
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
    EXPECT_GE(held, static_cast<std::size_t>(minutes * 6 - 1)) << minutes << " minutes";
  }
}

TEST_F(TelemetryWindowTest, PausedChartsStandStillWhileDataArrive) {
  cycle_at(0, 16000);
  window->button("pause")->click();
  EXPECT_TRUE(window->paused());
  EXPECT_EQ(window->button("pause")->text(), "Resume");
  const QDateTime end = charts().time_axis(ChartQuantity::kVoltsRunning)->max();
  for (int s = 1; s <= 50; ++s) cycle_at(s, 16000 + 10 * s);
  EXPECT_EQ(charts().points(ChartQuantity::kVoltsRunning, 0).size(), 1);
  EXPECT_EQ(charts().time_axis(ChartQuantity::kVoltsRunning)->max(), end);
  EXPECT_EQ(recorder.history().size(), 51u);
  window->button("pause")->click();
  EXPECT_EQ(window->button("pause")->text(), "Pause");
  EXPECT_EQ(charts().points(ChartQuantity::kVoltsRunning, 0).size(), 51);
  EXPECT_NEAR(charts().points(ChartQuantity::kVoltsRunning, 0)[50].y(), 16500 / 350.637, 1e-3);
  EXPECT_GT(charts().time_axis(ChartQuantity::kVoltsRunning)->max(), end);
}

TEST_F(TelemetryWindowTest, ClearEmptiesChartsAndTimeline) {
  pick_mode(kModeAuto);
  read();
  window->button("clear")->click();
  EXPECT_EQ(charts().points(ChartQuantity::kVoltsRunning, 0).size(), 0);
  EXPECT_EQ(window->timeline_model().rowCount(), 0);
  EXPECT_EQ(recorder.history().size(), 0u);
  read();
  EXPECT_EQ(charts().points(ChartQuantity::kVoltsRunning, 0).size(), 1);
}

}  // namespace
}  // namespace qlm::test
