// The write buttons of the panel: one byte write each, nothing read back, no control changed.
#include "panel_fixture.h"

namespace qlm::test {
namespace {

using C = ControlId;
using PanelWrites = PanelTest;

TEST_F(PanelWrites, EachButtonSendsOneByteWriteAtTheBusAddress) {
  load_and_pick(2);
  pick_address(5);
  form.user_set_checked(C::ac_high, 0, true);
  form.user_set_checked(C::por_disable, 0, true);
  form.user_set_checked(C::a_to_d_start, 1, true);
  form.user_set_checked(C::disconnect_disable, 3, true);
  form.user_select(C::function_combo_box, 3, 15);

  struct Click {
    std::function<void()> click;
    int16_t reg, value;
  };
  const std::vector<Click> clicks{
      {[&] { form.write_to_register_01_Click(); }, 8, 16},
      {[&] { form.write_to_register_1111_Click(); }, 120, 8},
      {[&] { form.write_to_register_11_Click(1); }, 25, 8},
      {[&] { form.write_to_register_10_Click(3); }, 19, 16 + 15},
      {[&] { form.write_to_register_10_Click(0); }, 16, 0},
  };
  for (const Click& c : clicks) {
    fake.calls.clear();
    const ControlModel before = form.controls();
    c.click();
    EXPECT_EQ(fake.calls, std::vector<Call>{(Call{"MiscCommand", kMiscByteWrite, 10, c.reg, c.value})});
    EXPECT_EQ(form.controls().generation(), before.generation()) << "register byte " << c.reg;
  }
}

TEST_F(PanelWrites, SemiAutoSendsTheFunctionTheLastReadSelected) {
  fake.registers[17] = 0x20 | 11;  // discovery fault disable, function "Current"
  load_and_pick(1);
  ASSERT_FALSE(controls().enabled(C::function_combo_box, 1));
  ASSERT_EQ(controls().selected(C::function_combo_box, 1), 11);
  ASSERT_EQ(controls().checked(C::discovery_fault_disable, 1), 1);
  form.user_set_checked(C::discovery_fault_disable, 1, false);
  form.user_set_checked(C::disconnect_disable, 1, true);
  form.write_to_register_10_Click(1);
  EXPECT_EQ(fake.calls, std::vector<Call>{(Call{"MiscCommand", kMiscByteWrite, 2, 17, 16 + 11})});
}

TEST_F(PanelWrites, AfterAWriteThePanelShowsWhatTheUserSetUntilTheNextRead) {
  fake.registers[8] = 0;
  load_and_pick(2);
  form.user_set_checked(C::tsd_fault, 0, true);
  form.write_to_register_01_Click();
  EXPECT_EQ(controls().checked(C::tsd_fault), 1);
  form.read_from_device_register_0_Click();
  EXPECT_EQ(controls().checked(C::tsd_fault), 0);  // the fake chip kept its register
}

TEST_F(PanelWrites, ARegisterTwoWriteWithNoFunctionSelectedIsRefusedAndReported) {
  form.Form_Load();
  fake.calls.clear();
  form.write_to_register_10_Click(2);
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(status_line(), "Nothing written: no function is selected for port 3");
  EXPECT_NE(errors.str().find("no function is selected for port 3"), std::string::npos);
}

TEST_F(PanelWrites, AnIndexOutsideTheFourPortsSendsNothing) {
  load_and_pick(2);
  for (int16_t index : {int16_t{-1}, int16_t{4}, int16_t{7}}) {
    form.write_to_register_10_Click(index);
    form.write_to_register_11_Click(index);
  }
  EXPECT_TRUE(fake.calls.empty());
}

}  // namespace
}  // namespace qlm::test
