// What the charts show on the screen, after what a bench engineer does with
// the window (time passing, the range switched, the window closed and opened
// again, resized, a picture saved): each chart as painted, pixel for pixel,
// is the chart drawn from nothing for the same cycles, and a cycle stands at
// the same x in every chart.
#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QValueAxis>

#include "telemetry_window_fixture.h"

namespace qlm::test {
namespace {

// What the window system holds of `widget`'s top-level window, cut to
// `widget`: what was painted there, not a fresh paint.
QImage on_screen(QWidget& widget) {
  QApplication::processEvents();
  QWidget* top = widget.window();
  const QImage whole = QGuiApplication::primaryScreen()->grabWindow(top->winId()).toImage();
  const QRect r(widget.mapTo(top, QPoint(0, 0)) * whole.devicePixelRatio(), widget.size() * whole.devicePixelRatio());
  return whole.copy(r).convertToFormat(QImage::Format_ARGB32);
}

// The pixels of `a` and `b` whose colours differ by more than `levels` in a channel.
int pixels_apart(const QImage& a, const QImage& b, int levels) {
  if (a.size() != b.size()) return a.width() * a.height() + 1;
  int apart = 0;
  for (int row = 0; row < a.height(); ++row)
    for (int col = 0; col < a.width(); ++col) {
      const QRgb p = a.pixel(col, row), q = b.pixel(col, row);
      if (std::abs(qRed(p) - qRed(q)) > levels || std::abs(qGreen(p) - qGreen(q)) > levels ||
          std::abs(qBlue(p) - qBlue(q)) > levels)
        ++apart;
    }
  return apart;
}

// `view` drawn now, every item from nothing (no kept pictures).
QImage drawn_afresh(QChartView& view) {
  for (QGraphicsItem* item : view.scene()->items()) item->setCacheMode(QGraphicsItem::NoCache);
  return view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

QChartView& view_of(TimeCharts& charts, ChartQuantity q) {
  return *charts.findChild<QChartView*>(QStringLiteral("chart(%1)").arg(static_cast<int>(q)));
}

class RenderTest : public TelemetryWindowTest {
 protected:
  void SetUp() override {
    TelemetryWindowTest::SetUp();
    pick_mode(kModePowerManagement);
    window->clear();
  }

  // Cycle `s` of a fixed series: each port's voltage and current repeat every
  // 7 and 11 s over the same band (so every window longer than that holds the
  // same extremes); port 2 stays off, port 4 is powered from 40 s on.
  void cycle(int s) {
    for (int p = 0; p < kPortCount; ++p) {
      const bool on = p != 1 && (p != 3 || s >= 40);
      set_port(p, on ? 44 + p + (s % 7) * 0.5 : 0, on ? 100 + 30 * p + (s % 11) * 4 : 0);
    }
    cycle_at_registers(s);
    last_ = s;
  }
  void set_port(int p, double volts, double milliamps) {
    const int v = static_cast<int>(volts * 350.637 + 0.5), a = static_cast<int>(milliamps * 36.4078 + 0.5);
    fake.registers[register_byte(kRegVoltageLow, p)] = static_cast<int16_t>(v & 0xFF);
    fake.registers[register_byte(kRegVoltageLow + 1, p)] = static_cast<int16_t>(v >> 8);
    fake.registers[register_byte(kRegCurrentLow, p)] = static_cast<int16_t>(a & 0xFF);
    fake.registers[register_byte(kRegCurrentLow + 1, p)] = static_cast<int16_t>(a >> 8);
  }
  // Cycles up to `s`, each painted before the next comes, as a second apart.
  void run_to(int s) {
    while (last_ < s) {
      cycle(last_ + 1);
      QApplication::processEvents();
    }
  }
  void pick_range(int minutes) {
    QComboBox& choice = window->window_choice();
    const int index = choice.findData(minutes);
    choice.setCurrentIndex(index);
    emit choice.activated(index);
  }

  // Every chart as the window shows it equals the same chart drawn by a new
  // set of charts of the same size from the same cycles.
  void expect_as_drawn_afresh(const char* after) {
    SCOPED_TRACE(after);
    TimeCharts fresh;
    fresh.resize(charts().size());
    fresh.set_window_minutes(charts().window_minutes(), recorder);
    // A span the user chose is chosen the same way, and drawn in full.
    if (!charts().span().live()) {
      fresh.show_span(charts().span().start(), charts().span().end());
      QTRY_VERIFY_WITH_TIMEOUT(!charts().drawn_roughly() && !fresh.drawn_roughly(), 10'000);
    }
    fresh.show();
    QApplication::processEvents();
    for (ChartQuantity q : kChartQuantities) {
      const QImage painted = on_screen(view_of(charts(), q));
      const QImage afresh = drawn_afresh(view_of(fresh, q));
      ASSERT_EQ(painted.size(), afresh.size());
      const int apart = pixels_apart(painted, afresh, kAntialiasLevels);
      // Where a line's parts meet, its kept picture and its tail are blended
      // onto the chart one after the other: a few pixels of the chart (at
      // most one in 2000) may differ by more than kAntialiasLevels there.
      const int allowed = painted.width() * painted.height() / 2000;
      if (apart > allowed) {
        painted.save(path(QStringLiteral("%1-painted-%2.png").arg(after).arg(static_cast<int>(q))));
        view_of(charts(), q).grab().save(path(QStringLiteral("%1-grab-%2.png").arg(after).arg(static_cast<int>(q))));
        afresh.save(path(QStringLiteral("%1-afresh-%2.png").arg(after).arg(static_cast<int>(q))));
        dir.setAutoRemove(false);
      }
      EXPECT_LE(apart, allowed) << chart_title(q) << ": see " << dir.path().toStdString();
    }
    expect_one_time_axis();
    expect_no_label_cut();
  }

  // Every label of every axis is written whole: none shortened to "…" for
  // want of room.
  void expect_no_label_cut() {
    int labels = 0;
    for (ChartQuantity q : kChartQuantities)
      for (QGraphicsItem* item : view_of(charts(), q).scene()->items())
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible() && ++labels)
          EXPECT_FALSE(text->toPlainText().contains(QChar(0x2026))) << chart_title(q) << ": " << text->toPlainText().toStdString();
    EXPECT_GT(labels, 4 * 6) << "the labels of the axes are found";
  }

  // A cycle's time maps to one x in the window in every chart.
  void expect_one_time_axis() {
    const int64_t at = chart_ms(recorder.history().back().time) - 20'000;
    std::optional<qreal> x;
    for (ChartQuantity q : kChartQuantities) {
      QChartView& view = view_of(charts(), q);
      const QPointF in_chart = view.chart()->mapToPosition(QPointF(static_cast<qreal>(at), 0));
      const QPointF in_window = view.mapTo(window.get(), view.mapFromScene(view.chart()->mapToScene(in_chart)));
      if (!x) x = in_window.x();
      EXPECT_NEAR(in_window.x(), *x, 0.5) << chart_title(q);
    }
  }

  // Pens are antialiased alike in both; a level or two for rounding.
  static constexpr int kAntialiasLevels = 2;
  int last_ = -1;
};

TEST_F(RenderTest, EveryChartIsDrawnAsAfreshAfterWhatTheUserDoes) {
  run_to(30);
  expect_as_drawn_afresh("the first half minute");
  run_to(150);
  expect_as_drawn_afresh("two minutes passing");
  for (int minutes : {60, 1, 10}) {
    pick_range(minutes);
    run_to(last_ + 3);
    expect_as_drawn_afresh(minutes == 60 ? "switched to 60" : minutes == 1 ? "switched to 1" : "back to 10");
  }
  // Explored: zoomed in on a stretch, panned back, and live again.
  charts().show_span(chart_ms(start) + 60'000, chart_ms(start) + 150'000);
  expect_as_drawn_afresh("zoomed in");
  charts().pan_by(-30'000);
  run_to(last_ + 2);  // cycles while held
  expect_as_drawn_afresh("panned back");
  charts().go_live();
  run_to(last_ + 2);
  expect_as_drawn_afresh("live again");
  window->hide();
  QApplication::processEvents();
  for (const int until = last_ + 120; last_ < until;) cycle(last_ + 1);
  window->show();
  expect_as_drawn_afresh("closed and opened again");
  run_to(last_ + 5);
  expect_as_drawn_afresh("running after the reopening");
  for (QSize by : {QSize(1, 0), QSize(0, 1), QSize(-120, -90)}) {
    window->resize(window->size() + by);
    QApplication::processEvents();
    run_to(last_ + 2);
    expect_as_drawn_afresh("resized");
  }
  // The picture saved is what the window shows.
  answer = path("charts.png");
  ASSERT_TRUE(window->save_picture(answer));
  const QImage saved = QImage(answer).convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(pixels_apart(saved, on_screen(charts()), kAntialiasLevels), 0) << "the picture saved is a fresh paint";
}

}  // namespace
}  // namespace qlm::test
