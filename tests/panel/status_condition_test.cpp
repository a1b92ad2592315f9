// The status line says what is wrong now: reads or writes that failed, a bus
// that does not answer, an adapter error; once a handler completes cleanly it
// shows the current condition again.
#include <memory>

#include "adapter_host.h"
#include "panel_fixture.h"
#include "simulated_module.h"

namespace qlm::test {
namespace {

using C = ControlId;

using StatusCondition = PanelTest;

// The status text and its tool tip belong to the same control; the tool tip carries the detail
// behind the short text.
const std::string& tip(const Form1& f) {
  return f.controls().state(C::open_first_free_device_succcess).tool_tip;
}

// One click reads 51 registers and goes on past a failure, so the text can give a total while the
// tool tip names only the first failure, byte 40 and not 41.
TEST_F(StatusCondition, AReadCycleWithFailedReadsSaysSoAndACleanOneRestoresTheOutcome) {
  load_and_pick(1);
  fake.failing_registers = {40, 41};
  fake.failing_status = 5;
  pick_address(3);
  form.read_from_device_register_0_Click();
  EXPECT_EQ(status_line(), "Reads failed at I2C address 3 (2 of 51 reads failed)");
  EXPECT_EQ(tip(form), "First failed read: register byte 40, status 5");
  EXPECT_EQ(errors.str(), "qlm6610-panel: Reads failed at I2C address 3 (2 of 51 reads failed)\n");

  form.read_from_device_register_0_Click();  // the same again is not said again
  // The stream is never emptied here, so equality with the single earlier line proves that the
  // repeated condition added nothing.
  EXPECT_EQ(errors.str(), "qlm6610-panel: Reads failed at I2C address 3 (2 of 51 reads failed)\n");

  fake.failing_registers.clear();
  form.read_from_device_register_0_Click();
  EXPECT_EQ(status_line(), "USB to I2C interface found");
  EXPECT_EQ(tip(form), "");
}

// The handler takes a port index from 0 while the tool tip counts ports from 1: index 2 is shown
// as port 3, and the register byte is 3 * 8 + 2 = 26. The register itself is named in binary,
// 0011.
TEST_F(StatusCondition, AFailedWriteSaysWhichRegisterAndStatus) {
  load_and_pick(1);
  fake.transfer_status = 9;
  form.write_to_register_11_Click(2);
  EXPECT_EQ(status_line(), "Write to register 0011 failed, status 9");
  EXPECT_EQ(tip(form), "Register byte 26, value 0, I2C address 1, port 3");
  EXPECT_EQ(misc_calls(kMiscByteWrite).size(), 1u);  // nothing read back
  EXPECT_EQ(byte_reads(), 0u);

  fake.transfer_status = 0;
  // A clean write to a different register is enough to clear the message, so the failure isn't
  // held per register.
  form.write_to_register_1111_Click();
  EXPECT_EQ(status_line(), "USB to I2C interface found");
}

// A nonzero status from the keep-alive is dropped, unlike an error raised by the same timer call,
// which the next test expects on the status line.
TEST_F(StatusCondition, TheKeepAliveResultStaysIgnored) {
  load_and_pick(0);
  fake.transfer_status = 4;  // every transfer fails, the keep-alive included
  form.Timer1_Timer();       // auto read off: only the keep-alive
  EXPECT_EQ(status_line(), "USB to I2C interface found");
}

TEST_F(StatusCondition, ATransientAdapterErrorGivesWayToTheNextCleanHandler) {
  load_and_pick(0);
  // The fake raises from the named call until the name is reset, so the first tick fails and the
  // second one succeeds with nothing else changed.
  fake.raise_in = "MiscCommand";
  fake.raise_text = "USB transfer failed";
  form.Timer1_Timer();
  EXPECT_EQ(status_line(), "Adapter error: USB transfer failed");
  fake.raise_in.reset();
  form.Timer1_Timer();
  EXPECT_EQ(status_line(), "USB to I2C interface found");
}

// Two conditions are held at once here, and the bus notice hides the read failures without
// discarding them. When the bus answers again, the earlier cycle's result appears without a new
// read, and only a clean cycle removes it.
TEST_F(StatusCondition, ABusThatDoesNotRespondOutranksReadFailuresUntilItAnswers) {
  load_and_pick(1);
  form.adapter_notice({AdapterNotice::Kind::kBusNotResponding, "i2c-3 does not respond", "/dev/i2c-3"});
  fake.transfer_status = 110;
  form.read_from_device_register_0_Click();
  EXPECT_EQ(status_line(), "I2C bus not responding");
  EXPECT_EQ(tip(form), "/dev/i2c-3");
  form.adapter_notice({AdapterNotice::Kind::kBusResponding, "i2c-3 responds again", ""});
  // When all 51 reads fail the text changes from "Reads failed" to "No answer", since not one
  // register replied.
  EXPECT_EQ(status_line(), "No answer at I2C address 1 (51 of 51 reads failed)");
  fake.transfer_status = 0;
  form.read_from_device_register_0_Click();
  EXPECT_EQ(status_line(), "USB to I2C interface found");
}

TEST_F(StatusCondition, WhyNoAdapterWasFoundIsInTheToolTip) {
  fake.free_count = 0;
  fake.free_names.clear();
  // The notice arrives before Form_Load, so its text has to be kept until the search fails and
  // then serve as the tool tip. It goes to the error stream as well, once.
  form.adapter_notice({AdapterNotice::Kind::kDiagnostic, "no i2c-dev: load it with modprobe i2c-dev", ""});
  form.Form_Load();
  EXPECT_EQ(status_line(), "Unable to find USB to I2C interface");
  EXPECT_EQ(tip(form), "no i2c-dev: load it with modprobe i2c-dev");
  EXPECT_EQ(errors.str(), "qlm6610-panel: no i2c-dev: load it with modprobe i2c-dev\n");
  // A timer tick without an adapter must not wipe the explanation.
  form.Timer1_Timer();
  EXPECT_EQ(tip(form), "no i2c-dev: load it with modprobe i2c-dev");
}

// The same on the simulated module, where nothing answers at address 3.
class SimulatedStatus : public ::testing::Test {
 protected:
  // The form member is already constructed when this runs, so the factory has to be in place
  // before Form_Load, not before the form. Unloading first drops whatever an earlier test left
  // loaded.
  void SetUp() override {
    unload_frmUSB();
    set_adapter_factory([] { return make_simulated_module(); });
  }
  // The module and factory are shared beyond this fixture, so both are put back here; otherwise
  // later tests would get the simulated module.
  void TearDown() override {
    unload_frmUSB();
    set_adapter_factory({});
  }
  RecordingPrompt prompt;
  std::ostringstream errors;
  // Declared last because it is built from the prompt and the stream: members are destroyed in
  // reverse order, so both outlive the form.
  Form1 form{prompt, errors};
};

TEST_F(SimulatedStatus, AnAddressWhereNothingAnswersIsNotShownAsAWorkingChip) {
  form.Form_Load();
  form.user_select(C::mode_list, 0, 1);
  form.mode_list_Click();
  EXPECT_EQ(form.controls().text(C::open_first_free_device_succcess), "USB to I2C interface found");
  // List positions count from 0 and addresses from 1, so position 2 is address 3 and position 0,
  // used further down, is address 1. Selecting only changes the list; the click handler has to be
  // called separately.
  form.user_select(C::I2CAddress, 0, 2);  // address 3
  form.I2CAddress_Click();
  form.read_from_device_register_0_Click();
  EXPECT_EQ(form.controls().text(C::open_first_free_device_succcess),
            "No answer at I2C address 3 (51 of 51 reads failed)");
  EXPECT_EQ(tip(form), "First failed read: register byte 0, status 1");
  form.user_select(C::I2CAddress, 0, 0);
  form.I2CAddress_Click();
  form.read_from_device_register_0_Click();
  EXPECT_EQ(form.controls().text(C::open_first_free_device_succcess), "USB to I2C interface found");
}

}  // namespace
}  // namespace qlm::test
