// Closing the window: unload once, timer stopped; a close that arrives while a
// handler waits in the jumper box waits for the handler to finish.
#include <QLabel>
#include <QPushButton>

#include "window_fixture.h"

namespace qlm::test {
namespace {

using C = ControlId;

class CloseTest : public WindowTest {
 protected:
  std::size_t index_of_op(const std::string& op) const {
    for (std::size_t i = 0; i < fake.calls.size(); ++i)
      if (fake.calls[i].op == op) return i;
    return fake.calls.size();
  }
  int count_of(const std::string& op) const {
    return static_cast<int>(fake.calls_of(op).size());
  }
};

TEST_F(CloseTest, ClosingUnloadsOnceAndStopsTheTimer) {
  window->timer().start();
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->timer().isActive());
  EXPECT_EQ(count_of("CloseDevices"), 1);
  EXPECT_FALSE(frmUSB_exists());
  // A second close does not unload again.
  window->close();
  EXPECT_EQ(count_of("CloseDevices"), 1);
  EXPECT_EQ(controls_created, 1);
}

TEST_F(CloseTest, CloseDuringTheJumperBoxWaitsForTheHandler) {
  bool open_after_close = true;
  bool visible_after_close = false;
  while_shown = [&](QMessageBox& box) {
    window->close();  // as SIGTERM does
    visible_after_close = window->isVisible();
    open_after_close = box.isVisible() && prompt.showing();
    QApplication::processEvents();
  };
  click_entry(C::mode_list, 2);
  EXPECT_EQ(boxes, 1);
  EXPECT_TRUE(visible_after_close) << "closed while mode_list_Click was still running";
  // The handler finished its read cycle on the open adapter, then the panel closed.
  EXPECT_EQ(read_cycles(), 1u);
  const std::size_t close_at = index_of_op("CloseDevices");
  ASSERT_LT(close_at, fake.calls.size());
  for (std::size_t i = close_at; i < fake.calls.size(); ++i)
    EXPECT_NE(fake.calls[i].op, "MiscCommand") << "a transfer after the adapter was closed";
  EXPECT_EQ(count_of("CloseDevices"), 1);
  EXPECT_EQ(controls_created, 1) << "the host was brought back after unload";
  EXPECT_FALSE(frmUSB_exists());
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->timer().isActive());
  EXPECT_FALSE(open_after_close) << "the box should go as the close arrives";
}

TEST_F(CloseTest, NoHandlerRunsOnceClosed) {
  window->close();
  fake.calls.clear();
  auto* read = qobject_cast<QPushButton*>(window->widget_for(C::read_from_device_register_0));
  form.controls().set_enabled(C::read_from_device_register_0, true);
  window->sync();
  read->click();
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(controls_created, 1);
}

TEST_F(CloseTest, TicksKeepSyncingWhileTheBoxIsOpen) {
  click_entry(C::mode_list, 2);
  qobject_cast<QPushButton*>(window->widget_for(C::auto_read))->click();
  fake.registers[0] = 0x5A;
  fake.calls.clear();
  QString chip_id_while_shown;
  while_shown = [&](QMessageBox& box) {
    window->timer().start(1);
    // Auto read is still on while the box is up: ticks read and show.
    EXPECT_TRUE(QTest::qWaitFor([&] { return read_cycles() >= 1; }, 2000));
    QApplication::processEvents();
    chip_id_while_shown = qobject_cast<QLabel*>(window->widget_for(C::chip_id))->text();
    window->timer().stop();
    box.accept();
  };
  click_entry(C::mode_list, 2);
  EXPECT_FALSE(chip_id_while_shown.isEmpty());
  EXPECT_EQ(chip_id_while_shown.toStdString(), form.controls().text(C::chip_id));
}

}  // namespace
}  // namespace qlm::test
