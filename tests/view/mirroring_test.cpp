// The window shows what the model holds, sets nothing when the model has not
// changed, and mirroring never runs a handler; the user's actions reach the
// model and the handlers.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include "elided_label.h"
#include "window_fixture.h"

namespace qlm::test {
namespace {

using C = ControlId;

// Changes the control model, or acts on the widgets as a user would, and checks that the other
// side follows. Tests that write to the model call sync() before they look at a widget; tests that
// click a button look at once, so the click itself has to bring the widgets up to date. The
// fixture has already loaded the form, synced it and cleared the recorded calls, so counts start
// from a settled window. It also leaves the timer stopped, which keeps ticks out of those counts
// until a test starts it.
class MirroringTest : public WindowTest {};

TEST_F(MirroringTest, AModelChangeShowsOnItsWidget) {
  ControlModel& m = form.controls();
  m.set_text(C::degrees_c, 2, "41");
  m.set_checked(C::port_enable, 1, 1);
  m.set_selected(C::function_combo_box, 3, 5);
  m.set_enabled(C::class_label, 0, false);
  m.set_text(C::auto_read, "Disable auto read");
  m.set_tool_tip(C::chip_id, 0, "tip");
  // One sync has to carry all six changes over. Some checks below look at a neighbouring element
  // the test left alone, such as degrees_c 1 beside degrees_c 2, so a value landing on the wrong
  // element of a control array would show.
  window->sync();
  EXPECT_EQ(widget<QLabel>(C::degrees_c, 2)->text(), "41");
  EXPECT_EQ(widget<QLabel>(C::degrees_c, 1)->text(), "");
  EXPECT_TRUE(widget<QCheckBox>(C::port_enable, 1)->isChecked());
  EXPECT_FALSE(widget<QCheckBox>(C::port_enable, 0)->isChecked());
  EXPECT_EQ(widget<QComboBox>(C::function_combo_box, 3)->currentText(), "Classification");
  EXPECT_FALSE(widget<QLabel>(C::class_label, 0)->isEnabled());
  EXPECT_TRUE(widget<QLabel>(C::class_label, 1)->isEnabled());
  EXPECT_EQ(widget<QPushButton>(C::auto_read)->text(), "Disable auto read");
  EXPECT_EQ(widget<QLabel>(C::chip_id)->toolTip(), "tip");

  // And back: unchecked, no entry, enabled again.
  m.set_checked(C::port_enable, 1, 0);
  // -1 stands for no selection in the model, and QComboBox uses the same number for no current
  // entry, so the box must go blank and not fall back to entry 0.
  m.set_selected(C::function_combo_box, 3, -1);
  m.set_enabled(C::class_label, 0, true);
  window->sync();
  EXPECT_FALSE(widget<QCheckBox>(C::port_enable, 1)->isChecked());
  EXPECT_EQ(widget<QComboBox>(C::function_combo_box, 3)->currentIndex(), -1);
  EXPECT_TRUE(widget<QLabel>(C::class_label, 0)->isEnabled());
}

TEST_F(MirroringTest, ListSelectionsShow) {
  form.controls().set_selected(C::I2CAddress, 0, 30);
  form.controls().set_selected(C::mode_list, 0, 1);
  window->sync();
  EXPECT_EQ(list(C::I2CAddress)->currentRow(), 30);
  ASSERT_EQ(list(C::mode_list)->selectedItems().size(), 1);
  EXPECT_EQ(list(C::mode_list)->selectedItems().front()->text(), "Semi-Auto");
  // QListWidget keeps its current row and its selection apart, so clearing is checked on
  // selectedItems(): a highlighted entry left behind would still count as a chosen mode to the
  // user.
  form.controls().set_selected(C::mode_list, 0, -1);
  window->sync();
  EXPECT_TRUE(list(C::mode_list)->selectedItems().isEmpty());
}

TEST_F(MirroringTest, AnUnchangedModelSetsNothing) {
  window->sync();
  // SetUp has synced this model already, so a further sync must find every property in place and
  // count 0. The count covers the latest sync alone: it goes to 1 for the text set below and back
  // to 0 after that.
  EXPECT_EQ(window->last_sync_changes(), 0);
  // One property of one element: one widget property set.
  form.controls().set_text(C::chip_id, "1");
  window->sync();
  EXPECT_EQ(window->last_sync_changes(), 1);
  window->sync();
  EXPECT_EQ(window->last_sync_changes(), 0);
  // A read cycle that finds the same bytes again changes nothing.
  form.read_from_device_register_0_Click();
  // The handler was called on the form and not through its button, so the test syncs by hand. The
  // first cycle brings new values to the widgets; the second reads the same bytes from the fake
  // and must leave the count at 0, even though the handler ran in full.
  window->sync();
  EXPECT_GT(window->last_sync_changes(), 0);
  form.read_from_device_register_0_Click();
  window->sync();
  EXPECT_EQ(window->last_sync_changes(), 0);
}

TEST_F(MirroringTest, StatusLineCarriesItsWholeTextAsToolTip) {
  auto* status = widget<QLabel>(C::open_first_free_device_succcess);
  EXPECT_EQ(status->text(), "USB to I2C interface found");
  EXPECT_EQ(status->toolTip(), "USB to I2C interface found");
  // An error report: longer than the line, whole in the tip.
  fake.raise_in = "MiscCommand";
  fake.raise_text = "the adapter went away in the middle of a transfer";
  // No mode was picked, so the test enables Read in the model and syncs that to the widget first.
  // QPushButton::click() does nothing on a disabled button, and the error would then never be
  // raised.
  form.controls().set_enabled(C::read_from_device_register_0, true);
  window->sync();
  widget<QPushButton>(C::read_from_device_register_0)->click();
  EXPECT_EQ(status->text().toStdString(), form.controls().text(C::open_first_free_device_succcess));
  EXPECT_TRUE(status->toolTip().contains("the adapter went away in the middle of a transfer"))
      << status->toolTip().toStdString();
}

TEST_F(MirroringTest, AStatusTextWiderThanTheLineIsCutWithAnEllipsis) {
  // text() keeps the whole string while shown_text() gives what fits on the line, so the test
  // needs the ElidedLabel itself and not just its QLabel base.
  auto* status = dynamic_cast<ElidedLabel*>(widget<QLabel>(C::open_first_free_device_succcess));
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->shown_text(), "USB to I2C interface found");  // fits: shown whole
  // Several failing registers at once make the report long enough to overflow the line.
  fake.failing_registers = {0, 8, 16, 17, 18, 19};
  form.controls().set_enabled(C::read_from_device_register_0, true);
  window->sync();
  widget<QPushButton>(C::read_from_device_register_0)->click();
  const QString whole = status->text();
  // Guards the premise: if a font or layout made the whole text fit, nothing would be cut and the
  // checks below would prove nothing.
  ASSERT_GT(status->fontMetrics().horizontalAdvance(whole), status->contentsRect().width())
      << whole.toStdString();
  const QString shown = status->shown_text();
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  // The ellipsis is a single character, so chopping one leaves the part kept, which must be an
  // unaltered beginning of the whole text.
  EXPECT_TRUE(whole.startsWith(shown.chopped(1))) << shown.toStdString();
  EXPECT_LE(status->fontMetrics().horizontalAdvance(shown), status->contentsRect().width());
  EXPECT_EQ(whole.toStdString(), form.controls().text(C::open_first_free_device_succcess));
}

// The spies are attached before the model changes. They catch signals the widgets emit while being
// set, which is how a mirrored value could be taken for a user's action and start a handler.
TEST_F(MirroringTest, MirroringRunsNoHandler) {
  QSignalSpy toggled(widget<QCheckBox>(C::tsd_fault), &QCheckBox::toggled);
  QSignalSpy combo_changed(widget<QComboBox>(C::function_combo_box, 0), &QComboBox::currentIndexChanged);
  ControlModel& m = form.controls();
  // Selections the handlers would act on, set on the model alone.
  m.set_selected(C::mode_list, 0, 2);
  m.set_selected(C::I2CAddress, 0, 9);
  m.set_checked(C::tsd_fault, 0, 1);
  m.set_selected(C::function_combo_box, 0, 4);
  window->sync();
  EXPECT_EQ(boxes, 0) << "mode_list_Click ran";
  EXPECT_EQ(form.bus_address_value(), 2) << "I2CAddress_Click ran";
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(toggled.count(), 0);
  EXPECT_EQ(combo_changed.count(), 0);
  // Shows that the sync did reach the widgets; without this, the silence checked above could also
  // mean that nothing was mirrored.
  EXPECT_TRUE(widget<QCheckBox>(C::tsd_fault)->isChecked());
}

TEST_F(MirroringTest, UserChangesReachTheModel) {
  click_entry(C::mode_list, 2);  // Power Management: everything usable
  ASSERT_EQ(boxes, 1);
  auto* box = widget<QCheckBox>(C::a_to_d_abort, 2);
  ASSERT_TRUE(box->isEnabled());
  // The click is aimed 6 px from the left edge, at the box itself, because a QCheckBox ignores
  // clicks outside its own hit area.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  EXPECT_EQ(form.controls().checked(C::a_to_d_abort, 2), 1);
  EXPECT_EQ(form.controls().checked(C::a_to_d_abort, 1), 0);
  box->click();
  EXPECT_EQ(form.controls().checked(C::a_to_d_abort, 2), 0);

  auto* combo = widget<QComboBox>(C::function_combo_box, 1);
  ASSERT_TRUE(combo->isEnabled());
  combo->setFocus();
  // On a closed combo box the Down key moves to the next entry and emits activated, which Qt sends
  // for a user's choice and not for a change made by code.
  QTest::keyClick(combo, Qt::Key_Down);  // the user's choice: activated
  EXPECT_EQ(form.controls().selected(C::function_combo_box, 1), combo->currentIndex());
  EXPECT_NE(combo->currentIndex(), form.controls().selected(C::function_combo_box, 0));
}

TEST_F(MirroringTest, ButtonsRunTheirHandlers) {
  click_entry(C::mode_list, 2);
  fake.calls.clear();
  widget<QPushButton>(C::read_from_device_register_0)->click();
  EXPECT_EQ(read_cycles(), 1u);

  // register_byte is the address the write must carry: the register number times 8, plus the
  // element for a per-port button. Element 2 of write_to_register_10 gives 2 * 8 + 2 = 18, while
  // write_to_register_1111 gives 15 * 8 = 120.
  struct Case {
    ControlId id;
    int element;
    int16_t register_byte;
  };
  for (const Case& c : {Case{C::write_to_register_01, 0, 1 * 8}, Case{C::write_to_register_1111, 0, 15 * 8},
                        Case{C::write_to_register_10, 2, 2 * 8 + 2}, Case{C::write_to_register_11, 3, 3 * 8 + 3}}) {
    fake.calls.clear();
    widget<QPushButton>(c.id, c.element)->click();
    // Keeps just the byte writes, so other traffic a handler causes does not disturb the count.
    // The calls are cleared before each click, so exactly one write must be left.
    const auto writes = [&] {
      std::vector<Call> w;
      for (const Call& call : fake.calls)
        if (call.op == "MiscCommand" && call.code == kMiscByteWrite) w.push_back(call);
      return w;
    }();
    ASSERT_EQ(writes.size(), 1u) << control_info(c.id).name << "(" << c.element << ")";
    EXPECT_EQ(writes[0].reg, c.register_byte);
  }

  // auto_read toggles, and the window shows its caption and Read's state at once.
  widget<QPushButton>(C::auto_read)->click();
  EXPECT_EQ(widget<QPushButton>(C::auto_read)->text(), "Disable auto read");
  // Read is unavailable while auto read is on; the second click below must undo both the caption
  // and this state.
  EXPECT_FALSE(widget<QPushButton>(C::read_from_device_register_0)->isEnabled());
  widget<QPushButton>(C::auto_read)->click();
  EXPECT_EQ(widget<QPushButton>(C::auto_read)->text(), "Enable auto read");
  EXPECT_TRUE(widget<QPushButton>(C::read_from_device_register_0)->isEnabled());
}

TEST_F(MirroringTest, TickRunsTheTimerHandlerAndShowsItsRead) {
  click_entry(C::mode_list, 2);
  widget<QPushButton>(C::auto_read)->click();
  fake.registers[0] = 0x5A;  // chip id 0b01011, revision 0b010
  fake.calls.clear();
  window->timer().start(1);
  // Runs the event loop until a tick has read a full cycle, for up to 2 seconds. read_cycles()
  // divides by 51 and rounds down, so a cycle still under way counts as 0.
  QTRY_COMPARE_WITH_TIMEOUT(read_cycles() >= 1, true, 2000);
  window->timer().stop();
  EXPECT_EQ(fake.reads_at(1).front(), 0) << "the tick's keep-alive read";
  // The test never syncs after the tick, so a label that matches the model shows that the tick did
  // it.
  EXPECT_EQ(widget<QLabel>(C::chip_id)->text().toStdString(), form.controls().text(C::chip_id));
  EXPECT_FALSE(widget<QLabel>(C::chip_id)->text().isEmpty());
}

}  // namespace
}  // namespace qlm::test
