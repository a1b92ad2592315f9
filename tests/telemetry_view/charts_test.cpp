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

TEST_F(TelemetryWindowTest, TheWindowHasItsTitleAndThreeChartsOfFourPorts) {
  EXPECT_EQ(window->windowTitle(), "QLM6610 telemetry");
  const std::vector<QString> titles{"Volts Running", "mA. Running", "Degrees Celsius"};
  for (ChartQuantity q : kChartQuantities) {
    EXPECT_EQ(charts().chart(q)->title(), titles[static_cast<std::size_t>(q)]);
    for (int p = 0; p < kPortCount; ++p)
      EXPECT_EQ(charts().series(q, p)->name(), QStringLiteral("Port %1").arg(p + 1));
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
      const QLineSeries* s = charts().series(q, p);
      ASSERT_EQ(s->count(), 6) << chart_title(q) << " port " << p + 1;
      for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(s->at(i).x(), static_cast<qreal>(ms_of(history[i].time)));
        EXPECT_EQ(s->at(i).y(), history[i].value(q, p));
      }
    }
  EXPECT_NEAR(charts().series(ChartQuantity::kMilliampsRunning, 2)->at(5).y(), 160 / 36.4078, 1e-4);
  EXPECT_NEAR(charts().series(ChartQuantity::kDegreesC, 1)->at(5).y(), (0x1A * 256 + 204) / 219.0, 1e-4);
  // The axes: ten minutes up to the newest cycle, values inside the value axis.
  const QDateTimeAxis* time = charts().time_axis(ChartQuantity::kVoltsRunning);
  EXPECT_EQ(time->max().toMSecsSinceEpoch(), ms_of(history.back().time));
  EXPECT_EQ(time->max().toMSecsSinceEpoch() - time->min().toMSecsSinceEpoch(), 10 * 60 * 1000);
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
  EXPECT_EQ(charts().series(ChartQuantity::kVoltsRunning, 0)->count(),
            static_cast<int>(kPointsIn10Minutes));
  // Shown, the series keep their window: old points go in batches.
  for (int64_t s = cycles; s < cycles + 1200; ++s) {
    cycle_at(s);
    ASSERT_LE(charts().series(ChartQuantity::kDegreesC, 3)->count(),
              static_cast<int>(kPointsIn10Minutes + 60 + 1))
        << "at " << s;
  }
  EXPECT_GE(charts().series(ChartQuantity::kDegreesC, 3)->at(0).x(),
            static_cast<qreal>(ms_of(start + std::chrono::seconds(cycles + 1200 - 1 - 11 * 60))));
  // The longest window holds an hour.
  window->window_choice().setCurrentIndex(2);
  emit window->window_choice().activated(2);
  EXPECT_EQ(charts().window_minutes(), 60);
  EXPECT_EQ(charts().series(ChartQuantity::kMilliampsRunning, 1)->count(), 60 * 60 + 1);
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
    EXPECT_EQ(charts().series(ChartQuantity::kDegreesC, 0)->count(), minutes * 6 + 1);
  }
}

TEST_F(TelemetryWindowTest, PausedChartsStandStillWhileDataArrive) {
  cycle_at(0, 16000);
  window->button("pause")->click();
  EXPECT_TRUE(window->paused());
  EXPECT_EQ(window->button("pause")->text(), "Resume");
  const QDateTime end = charts().time_axis(ChartQuantity::kVoltsRunning)->max();
  for (int s = 1; s <= 5; ++s) cycle_at(s, 16000 + 100 * s);
  EXPECT_EQ(charts().series(ChartQuantity::kVoltsRunning, 0)->count(), 1);
  EXPECT_EQ(charts().time_axis(ChartQuantity::kVoltsRunning)->max(), end);
  EXPECT_EQ(recorder.history().size(), 6u);
  window->button("pause")->click();
  EXPECT_EQ(window->button("pause")->text(), "Pause");
  EXPECT_EQ(charts().series(ChartQuantity::kVoltsRunning, 0)->count(), 6);
  EXPECT_NEAR(charts().series(ChartQuantity::kVoltsRunning, 0)->at(5).y(), 16500 / 350.637, 1e-3);
}

TEST_F(TelemetryWindowTest, ClearEmptiesChartsAndTimeline) {
  pick_mode(kModeAuto);
  read();
  window->button("clear")->click();
  EXPECT_EQ(charts().series(ChartQuantity::kVoltsRunning, 0)->count(), 0);
  EXPECT_EQ(window->timeline_model().rowCount(), 0);
  EXPECT_EQ(recorder.history().size(), 0u);
  read();
  EXPECT_EQ(charts().series(ChartQuantity::kVoltsRunning, 0)->count(), 1);
}

}  // namespace
}  // namespace qlm::test
