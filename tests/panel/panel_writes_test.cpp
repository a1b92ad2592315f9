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

// A control register whose read fails keeps what its boxes and lists showed:
// the transfer value then holds the byte read before it, and writing that
// back would switch things the user never touched.
TEST_F(PanelWrites, AFailedReadOfRegister1LeavesItsBoxesAndTheWriteSendsOnlyWhatTheUserTicked) {
  fake.registers[0] = 0x86;  // read just before register 1: bits 1 and 2 set
  fake.failing_registers = {8};
  load_and_pick(1);
  EXPECT_EQ(controls().checked(C::all_channels_disable), 0);
  EXPECT_EQ(controls().checked(C::uv_ov_faults_disable), 0);
  form.user_set_checked(C::ac_low, 0, true);
  form.write_to_register_01_Click();
  EXPECT_EQ(fake.calls, std::vector<Call>{(Call{"MiscCommand", kMiscByteWrite, 2, 8, 8})});
}

TEST_F(PanelWrites, EachControlRegisterThatFailsToReadKeepsWhatTheReadBeforeShowed) {
  fake.registers[8] = 0x04;        // UV/OV faults disable
  fake.registers[17] = 0x20 | 11;  // port 2: discovery fault disable, "Current"
  fake.registers[26] = 0x10;       // port 3: port disable
  fake.registers[120] = 0x20;      // discovery halt
  load_and_pick(2);
  // What each failing read would otherwise show: the byte read just before it.
  fake.registers[0] = 0x86;
  fake.registers[16] = 0x1F;
  fake.registers[25] = 0x0E;
  fake.registers[register_byte(kRegTemperatureLow + 1, 3)] = 0x7E;
  fake.failing_registers = {8, 17, 26, 120};
  form.read_from_device_register_0_Click();

  struct Shown {
    ControlId id;
    int element, value;
  };
  for (const Shown& s : {Shown{C::uv_ov_faults_disable, 0, 1}, Shown{C::all_channels_disable, 0, 0},
                         Shown{C::discovery_fault_disable, 1, 1}, Shown{C::disconnect_disable, 1, 0},
                         Shown{C::port_enable, 2, 1}, Shown{C::a_to_d_start, 2, 0},
                         Shown{C::discovery_halt, 0, 1}, Shown{C::tsd_test, 0, 0}})
    EXPECT_EQ(controls().checked(s.id, s.element), s.value) << control_info(s.id).name << s.element;
  EXPECT_EQ(controls().selected(C::function_combo_box, 1), 11);
  // The registers read whole show what they read.
  EXPECT_EQ(controls().checked(C::discovery_fault_disable, 0), 0);
  EXPECT_EQ(controls().selected(C::function_combo_box, 0), 15);

  struct Click {
    std::function<void()> click;
    int16_t reg, value;
  };
  for (const Click& c : {Click{[&] { form.write_to_register_01_Click(); }, 8, 0x04},
                         Click{[&] { form.write_to_register_10_Click(1); }, 17, 0x20 | 11},
                         Click{[&] { form.write_to_register_11_Click(2); }, 26, 0x10},
                         Click{[&] { form.write_to_register_1111_Click(); }, 120, 0x20}}) {
    fake.calls.clear();
    c.click();
    EXPECT_EQ(fake.calls, std::vector<Call>{(Call{"MiscCommand", kMiscByteWrite, 2, c.reg, c.value})});
  }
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
