// An error raised by the adapter in any handler: reported on the status line
// (tool tip: the whole message) and on the error stream; the panel goes on.
#include <functional>
#include <ostream>

#include "panel_fixture.h"

namespace qlm::test {
namespace {

using C = ControlId;

// The name serves three purposes: it becomes the test's name suffix, it is what a failure prints,
// and the test compares it with "Form_Unload" to choose where the error is raised. Renaming that
// case without changing the comparison would arm the wrong trigger.
struct HandlerCase {
  const char* name;
  std::function<void(Form1&)> run;
  friend void PrintTo(const HandlerCase& c, std::ostream* os) { *os << c.name; }
};

class HandlerErrors : public PanelTest, public ::testing::WithParamInterface<HandlerCase> {};

TEST_P(HandlerErrors, AreReportedAndThePanelKeepsWorking) {
  // A mode has to be picked first: its read cycle selects a function for each port, and without
  // one the register 2 write is refused before it reaches the adapter, so no error would be
  // raised.
  load_and_pick(2);
  // Relative to the calls already counted during the load and the pick, so the very next
  // MiscCommand of the handler raises.
  fake.raise_at_misc = fake.misc_calls + 1;
  fake.raise_in.reset();
  fake.raise_text = "USB transfer failed (device gone)";
  // The unload case is made to fail in CloseDevices instead of in a MiscCommand. Converting to
  // std::string compares the characters and not the two pointers.
  if (std::string(GetParam().name) == "Form_Unload") {
    fake.raise_at_misc.reset();
    fake.raise_in = "CloseDevices";
  }
  GetParam().run(form);

  const std::string message = "Adapter error: USB transfer failed (device gone)";
  EXPECT_EQ(status_line(), message);
  EXPECT_EQ(controls().state(C::open_first_free_device_succcess).tool_tip, message);
  EXPECT_EQ(errors.str(), "qlm6610-panel: " + message + "\n");

  // The next handler runs normally.
  fake.raise_at_misc.reset();
  // Either trigger may be armed, depending on the case, so both are cleared.
  fake.raise_in.reset();
  // The two low bits of register 0 are the chip id, so 0x03 must show as "3". Seeing it proves
  // that the cycle after the error reads and decodes again, in the unload case too.
  fake.registers[0] = 0x03;
  fake.calls.clear();
  form.read_from_device_register_0_Click();
  EXPECT_EQ(byte_reads(), 51u);
  EXPECT_EQ(controls().text(C::chip_id), "3");
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, HandlerErrors,
    ::testing::Values(
        HandlerCase{"mode_list_Click", [](Form1& f) { f.mode_list_Click(); }},
        HandlerCase{"Timer1_Timer", [](Form1& f) { f.Timer1_Timer(); }},
        HandlerCase{"read_click", [](Form1& f) { f.read_from_device_register_0_Click(); }},
        HandlerCase{"write_01", [](Form1& f) { f.write_to_register_01_Click(); }},
        HandlerCase{"write_1111", [](Form1& f) { f.write_to_register_1111_Click(); }},
        HandlerCase{"write_10", [](Form1& f) { f.write_to_register_10_Click(2); }},
        HandlerCase{"write_11", [](Form1& f) { f.write_to_register_11_Click(3); }},
        HandlerCase{"Form_Unload", [](Form1& f) { f.Form_Unload(); }}),
    [](const auto& info) { return std::string(info.param.name); });

using ErrorReports = PanelTest;

TEST_F(ErrorReports, AnErrorMidCycleKeepsTheEarlierUpdates) {
  load_and_pick(2);
  fake.registers[0] = 0x02;
  fake.registers[8] = 0x01;
  // The first call of the cycle reads register byte 0 and the second reads byte 8. Chip id 2 is
  // therefore shown, while bit 0 of byte 8, which would tick the software reset box, never
  // arrives.
  fake.raise_at_misc = fake.misc_calls + 2;  // at register 1
  form.read_from_device_register_0_Click();
  EXPECT_EQ(controls().text(C::chip_id), "2");
  EXPECT_EQ(controls().checked(C::software_reset), 0);
  EXPECT_EQ(status_line().rfind("Adapter error: ", 0), 0u);
}

// The error stream gets a line only when the message is new, so a timer that keeps failing does
// not fill it. The status line goes on showing the error.
TEST_F(ErrorReports, TheSameErrorOnEveryTickIsWrittenOnce) {
  load_and_pick(0);
  fake.raise_in = "MiscCommand";
  fake.raise_text = "adapter unplugged";
  for (int i = 0; i < 5; ++i) form.Timer1_Timer();
  EXPECT_EQ(errors.str(), "qlm6610-panel: Adapter error: adapter unplugged\n");
  EXPECT_EQ(status_line(), "Adapter error: adapter unplugged");
}

TEST_F(ErrorReports, TheSameErrorAfterARecoveryIsWrittenAgain) {
  load_and_pick(0);
  fake.raise_text = "adapter unplugged";
  fake.raise_in = "MiscCommand";
  form.Timer1_Timer();
  // This one tick without an error is what makes the same text count as new again; without it the
  // second failure would be suppressed as a repeat.
  fake.raise_in.reset();
  form.Timer1_Timer();  // the adapter answers again
  fake.raise_in = "MiscCommand";
  form.Timer1_Timer();
  EXPECT_EQ(errors.str(),
            "qlm6610-panel: Adapter error: adapter unplugged\n"
            "qlm6610-panel: Adapter error: adapter unplugged\n");
}

// No successful tick lies between the two errors, so the changed text alone is enough for a second
// line. The tool tip holds the latest message.
TEST_F(ErrorReports, DifferentErrorsAreEachWritten) {
  load_and_pick(0);
  fake.raise_in = "MiscCommand";
  fake.raise_text = "first";
  form.Timer1_Timer();
  fake.raise_text = "second";
  form.Timer1_Timer();
  EXPECT_EQ(errors.str(),
            "qlm6610-panel: Adapter error: first\n"
            "qlm6610-panel: Adapter error: second\n");
  EXPECT_EQ(controls().state(C::open_first_free_device_succcess).tool_tip, "Adapter error: second");
}

}  // namespace
}  // namespace qlm::test
