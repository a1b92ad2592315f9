// How the telemetry window comes and goes beside the panel: Ctrl+T, the
// panel's context menu on its background only, its own close, the panel's
// close; and a log failure said in it and on the error stream.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <sstream>

#include "fake_host_test.h"
#include "form1_window.h"
#include "panel_telemetry.h"
#include "telemetry_window.h"

namespace qlm::test {
namespace {

class OpeningTest : public FakeHostTest {
 protected:
  void SetUp() override {
    FakeHostTest::SetUp();
    prompt.on_shown = [](QMessageBox& box) { box.accept(); };  // the jumper box
    panel = std::make_unique<Form1Window>(form, prompt);
    panel->timer().stop();
    // The window made here (this program links it), not loaded from its module.
    telemetry = std::make_unique<PanelTelemetry>(
        form, errors, open_log_file,
        [](TelemetryRecorder& recorder, LogSession* log, std::string&) -> QWidget* {
          return new TelemetryWindow(recorder, log);
        });
    telemetry->attach(*panel);
    form.Form_Load();
    panel->sync();
    panel->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    panel.reset();
    telemetry.reset();
    FakeHostTest::TearDown();
  }
  bool telemetry_visible() const { return telemetry->window() && telemetry->window()->isVisible(); }

  // A right click at `at` on the widget there, as the window system sends it;
  // returns whether a menu came up (which is then answered with its action).
  bool right_click(QPoint at) {
    QWidget* target = panel->childAt(at);
    if (!target) target = panel.get();
    bool menu_shown = false;
    QTimer::singleShot(0, [&] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        menu_shown = true;
        EXPECT_EQ(menu->actions().value(0)->text(), QString::fromUtf8("Telemetry\u2026"));
        menu->setActiveAction(menu->actions().value(0));
        QTest::keyClick(menu, Qt::Key_Return);
      }
    });
    const QPoint local = target->mapFrom(panel.get(), at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, target->mapToGlobal(local));
    QApplication::sendEvent(target, &event);
    QApplication::processEvents();
    return menu_shown;
  }

  QtMessagePrompt prompt;
  std::ostringstream errors;
  Form1 form{prompt, errors};
  std::unique_ptr<Form1Window> panel;
  std::unique_ptr<PanelTelemetry> telemetry;
};

TEST_F(OpeningTest, CtrlTOpensTheWindowAndItsCloseLeavesThePanel) {
  EXPECT_FALSE(telemetry_visible());
  QTest::keyClick(panel.get(), Qt::Key_T, Qt::ControlModifier);
  ASSERT_TRUE(telemetry_visible());
  EXPECT_EQ(telemetry->window()->windowTitle(), "QLM6610 telemetry");
  telemetry->window()->close();
  QApplication::processEvents();
  EXPECT_FALSE(telemetry_visible());
  EXPECT_TRUE(panel->isVisible());
  QApplication::setActiveWindow(panel.get());  // the user is back on the panel
  QTest::keyClick(panel.get(), Qt::Key_T, Qt::ControlModifier);
  EXPECT_TRUE(telemetry_visible()) << "it opens again";
}

TEST_F(OpeningTest, ClosingThePanelClosesTheWindow) {
  telemetry->open_window();
  ASSERT_TRUE(telemetry_visible());
  panel->close();
  QApplication::processEvents();
  EXPECT_FALSE(telemetry_visible());
}

TEST_F(OpeningTest, DestroyingThePanelDestroysTheWindow) {
  telemetry->open_window();
  panel.reset();
  EXPECT_EQ(telemetry->window(), nullptr);
}

TEST_F(OpeningTest, TheContextMenuOpensFromTheBackgroundOnly) {
  // Between the header row and the first frame, and inside a frame beside its controls.
  EXPECT_TRUE(right_click({700, 40}));
  EXPECT_TRUE(telemetry_visible());
  telemetry->window()->close();
  const QWidget* frame = panel->findChild<QWidget*>("Frame1");
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(right_click(frame->geometry().topLeft() + QPoint(20, 30)));
  telemetry->window()->close();
  // On the panel's controls: no menu, nothing opens.
  for (auto [id, element] : {std::pair{ControlId::chip_id, 0}, std::pair{ControlId::mode_list, 0},
                             std::pair{ControlId::port_fault, 2}, std::pair{ControlId::degrees_c, 3}}) {
    QWidget* control = panel->widget_for(id, element);
    const QPoint at = control->mapTo(panel.get(), control->rect().center());
    EXPECT_FALSE(right_click(at)) << control_info(id).name;
  }
  EXPECT_FALSE(telemetry_visible());
}

TEST_F(OpeningTest, ALogWriteFailureIsSaidOnceOnTheErrorStreamAndInTheWindow) {
  std::string error;
  ASSERT_TRUE(telemetry->start_log("/dev/full", error)) << error;
  telemetry->open_window();
  form.user_select(ControlId::mode_list, 0, kModeAuto);
  form.mode_list_Click();
  form.read_from_device_register_0_Click();
  const std::string said = "qlm6610-panel: cannot write log file '/dev/full': No space left on device\n";
  EXPECT_EQ(errors.str(), said);
  auto* window = qobject_cast<TelemetryWindow*>(telemetry->window());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->status_text().contains("cannot write log file '/dev/full'"))
      << window->status_text().toStdString();
  EXPECT_EQ(form.controls().text(ControlId::open_first_free_device_succcess), "USB to I2C interface found")
      << "the panel goes on as before";
}

}  // namespace
}  // namespace qlm::test
