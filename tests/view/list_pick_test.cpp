// A list box's click handler runs exactly once per pick, whether the entry is
// new, already selected, or reached with the keyboard, and never on its own.
#include <QLabel>

#include "mode_selection.h"
#include "window_fixture.h"

namespace qlm::test {
namespace {

using C = ControlId;

// Mode picks are judged by two counts, boxes and read_cycles(). Each pick raises both by one, so a
// handler that runs twice or not at all shows up in either.
class ListPickTest : public WindowTest {};

TEST_F(ListPickTest, MouseClickOnANewEntryRunsTheHandlerOnce) {
  click_entry(C::mode_list, 1);
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(read_cycles(), 1u);
  EXPECT_EQ(form.controls().selected(C::mode_list), 1);
  click_entry(C::mode_list, 2);
  EXPECT_EQ(boxes, 2);
  EXPECT_EQ(read_cycles(), 2u);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], std::string(mode_message(2)));
}

TEST_F(ListPickTest, ClickOnTheSelectedEntryRunsTheHandlerAgainOnce) {
  click_entry(C::mode_list, 0);
  // The selection does not change here, so a handler driven by selection changes alone would miss
  // this click.
  click_entry(C::mode_list, 0);
  EXPECT_EQ(boxes, 2);
  EXPECT_EQ(read_cycles(), 2u);
}

TEST_F(ListPickTest, KeyboardSelectionChangeRunsTheHandlerOnce) {
  click_entry(C::mode_list, 0);
  QListWidget* modes = list(C::mode_list);
  modes->setFocus();
  QTest::keyClick(modes, Qt::Key_Down);
  EXPECT_EQ(form.controls().selected(C::mode_list), 1);
  EXPECT_EQ(boxes, 2);
  EXPECT_EQ(read_cycles(), 2u);
  // At the last entry a further Down changes nothing: no pick.
  QTest::keyClick(modes, Qt::Key_Down);
  QTest::keyClick(modes, Qt::Key_Down);
  // The click, the step from 0 to 1 and the step from 1 to 2 make three; the last Down adds none.
  EXPECT_EQ(boxes, 3);
}

TEST_F(ListPickTest, OtherMouseButtonsPickNothing) {
  for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    for (ControlId id : {C::mode_list, C::I2CAddress}) {
      QListWidget* l = list(id);
      QTest::mouseClick(l->viewport(), button, {}, l->visualItemRect(l->item(0)).center());
      EXPECT_EQ(form.controls().selected(id), -1) << "button " << button;
    }
  }
  EXPECT_EQ(boxes, 0);
  // 2 is also what picking row 0 would give, so it is the selection of -1 checked above that shows
  // the address list was left alone.
  EXPECT_EQ(form.bus_address_value(), 2);
  EXPECT_TRUE(fake.calls_of("MiscCommand").empty());
}

TEST_F(ListPickTest, ControlClickOnTheSelectedEntryPicksItAgainRatherThanEmptyingTheList) {
  click_entry(C::I2CAddress, 4);
  // The value is twice the entry's number: row 4 is entry 5, so 10.
  ASSERT_EQ(form.bus_address_value(), 10);
  QListWidget* l = list(C::I2CAddress);
  // In a single-selection list Qt lets a Control click deselect the selected entry, which would
  // leave the form with no address chosen.
  QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    l->visualItemRect(l->item(4)).center());
  EXPECT_EQ(form.controls().selected(C::I2CAddress), 4);
  EXPECT_EQ(form.bus_address_value(), 10);

  click_entry(C::mode_list, 1);
  QListWidget* modes = list(C::mode_list);
  QTest::mouseClick(modes->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    modes->visualItemRect(modes->item(1)).center());
  EXPECT_EQ(form.controls().selected(C::mode_list), 1);
  // The second box shows that the Control click ran the handler again, not merely that the
  // selection survived.
  EXPECT_EQ(boxes, 2);
}

TEST_F(ListPickTest, FocusAloneIsNoPick) {
  QListWidget* modes = list(C::mode_list);
  // An item view may make an entry current when it gains focus, and that must not count as a pick.
  modes->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(boxes, 0);
  EXPECT_EQ(form.controls().selected(C::mode_list), -1);
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(ListPickTest, AddressClickSetsTheBusAddressValueAndSendsNothing) {
  click_entry(C::I2CAddress, 30);
  // Row 30 gives (30 + 1) * 2 = 62, row 0 gives 2, and Down to row 1 gives 4.
  EXPECT_EQ(form.bus_address_value(), 62);
  EXPECT_EQ(form.controls().selected(C::I2CAddress), 30);
  click_entry(C::I2CAddress, 0);
  EXPECT_EQ(form.bus_address_value(), 2);
  list(C::I2CAddress)->setFocus();
  QTest::keyClick(list(C::I2CAddress), Qt::Key_Down);
  EXPECT_EQ(form.bus_address_value(), 4);
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(ListPickTest, EnablingAndReadComeAfterTheBoxIsClosed) {
  // Both variables start at values the checks below reject, so the test fails if the callback
  // never runs.
  bool write_enabled_while_shown = true;
  std::size_t reads_while_shown = 99;
  while_shown = [&](QMessageBox&) {
    write_enabled_while_shown = window->widget_for(C::write_to_register_01)->isEnabled();
    reads_while_shown = fake.calls.size();
  };
  click_entry(C::mode_list, 1);
  EXPECT_FALSE(write_enabled_while_shown);
  EXPECT_EQ(reads_while_shown, 0u);
  EXPECT_TRUE(window->widget_for(C::write_to_register_01)->isEnabled());
  // Semi-Auto enables the write button but leaves these two disabled.
  EXPECT_FALSE(window->widget_for(C::function_combo_box, 0)->isEnabled());
  EXPECT_FALSE(window->widget_for(C::degrees_c, 3)->isEnabled());
}

TEST_F(ListPickTest, TheJumperBoxIsModalWithOkOnlyAndNoIcon) {
  QMessageBox::StandardButtons buttons;
  QMessageBox::Icon icon = QMessageBox::Warning;
  bool modal = false;
  QString title = "unset";
  while_shown = [&](QMessageBox& box) {
    buttons = box.standardButtons();
    icon = box.icon();
    // isModal() only reports the box's setting; being the active modal widget shows that it is
    // really the one holding back input to the panel.
    modal = box.isModal() && QApplication::activeModalWidget() == &box;
    title = box.windowTitle();
  };
  click_entry(C::mode_list, 2);
  EXPECT_EQ(buttons, QMessageBox::Ok);
  EXPECT_EQ(icon, QMessageBox::NoIcon);
  EXPECT_TRUE(modal);
  EXPECT_TRUE(title.isEmpty()) << "the panel gives the box no title of its own";
}

}  // namespace
}  // namespace qlm::test
