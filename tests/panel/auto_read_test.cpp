// The auto-read toggle and the one-second tick, driven by calling the handlers.
#include "panel_fixture.h"
#include "chip.h"

namespace qlm::test {
namespace {

using C = ControlId;
using AutoRead = PanelTest;

// A byte read of register 0 at address value 1. Each tick sends it first, whatever address is
// picked.
const Call kKeepAlive{"MiscCommand", kMiscByteRead, 1, 0, 0};

// Until a mode is picked both buttons stay disabled, so a tick has no read cycle to run. Clearing
// the calls made by the load leaves exactly one keep-alive for each of the three ticks.
TEST_F(AutoRead, BeforeAnyPickTheButtonIsUnavailableAndTicksOnlyKeepAlive) {
  form.Form_Load();
  EXPECT_EQ(controls().text(C::auto_read), "Enable Auto Read");
  EXPECT_FALSE(controls().enabled(C::auto_read));
  EXPECT_FALSE(controls().enabled(C::read_from_device_register_0));
  fake.calls.clear();
  for (int i = 0; i < 3; ++i) form.Timer1_Timer();
  EXPECT_EQ(fake.calls, (std::vector<Call>{kKeepAlive, kKeepAlive, kKeepAlive}));
}

// The click changes only the flag, the caption and the manual read button, which is disabled while
// auto read is on. Neither click reaches the adapter, and after the second one a tick is back to
// its keep-alive alone.
TEST_F(AutoRead, ClickingSwitchesOnAndOffWithoutReading) {
  load_and_pick(0);
  form.auto_read_Click();
  EXPECT_EQ(form.auto_read_flag(), kTrue);
  EXPECT_EQ(controls().text(C::auto_read), "Disable auto read");
  EXPECT_FALSE(controls().enabled(C::read_from_device_register_0));
  EXPECT_TRUE(controls().enabled(C::auto_read));
  EXPECT_TRUE(fake.calls.empty());  // the first automatic read comes with the next tick

  form.auto_read_Click();
  EXPECT_EQ(form.auto_read_flag(), kFalse);
  EXPECT_EQ(controls().text(C::auto_read), "Enable auto read");
  EXPECT_TRUE(controls().enabled(C::read_from_device_register_0));
  EXPECT_TRUE(fake.calls.empty());
  form.Timer1_Timer();
  EXPECT_EQ(fake.calls, std::vector<Call>{kKeepAlive});
}

// The states are taken before the first click and compared after it, so the test holds whatever
// mode 1 enables.
TEST_F(AutoRead, TheToggleLeavesTheWriteControlsAlone) {
  load_and_pick(1);
  const bool write_enabled = controls().enabled(C::write_to_register_01);
  const bool list_enabled = controls().enabled(C::function_combo_box, 2);
  form.auto_read_Click();
  EXPECT_EQ(controls().enabled(C::write_to_register_01), write_enabled);
  EXPECT_EQ(controls().enabled(C::function_combo_box, 2), list_enabled);
  form.auto_read_Click();
  EXPECT_EQ(controls().enabled(C::write_to_register_01), write_enabled);
}

// The caption itself is the state that the click handler tests, by exact comparison with "Enable
// auto read". Changing that text, even its case or a trailing blank, changes what the next click
// does.
TEST_F(AutoRead, OnlyTheExactOffCaptionSwitchesOn) {
  // The caption at creation differs in case: a click on it switches auto read off.
  ASSERT_EQ(controls().text(C::auto_read), "Enable Auto Read");
  form.auto_read_Click();
  EXPECT_EQ(form.auto_read_flag(), kFalse);
  EXPECT_EQ(controls().text(C::auto_read), "Enable auto read");
  EXPECT_TRUE(controls().enabled(C::read_from_device_register_0));
  // Any other caption counts as on as well.
  for (const char* caption : {"enable auto read", "Enable auto read ", "", "Disable auto read"}) {
    form.controls().set_text(C::auto_read, caption);
    form.auto_read_Click();
    EXPECT_EQ(form.auto_read_flag(), kFalse) << '"' << caption << '"';
    EXPECT_EQ(controls().text(C::auto_read), "Enable auto read");
  }
}

// 52 calls are the keep-alive plus the 51 reads of one cycle, which runs from register byte 0 to
// 120. The loop starts at 1 to step over the keep-alive, which goes to address 1 and not 2.
TEST_F(AutoRead, EachTickWhileOnKeepsAliveThenReadsOnce) {
  load_and_pick(2);
  form.auto_read_Click();
  for (int tick = 0; tick < 2; ++tick) {
    fake.calls.clear();
    form.Timer1_Timer();
    ASSERT_EQ(fake.calls.size(), 52u);
    EXPECT_EQ(fake.calls.front(), kKeepAlive);
    std::vector<int16_t> reads;
    for (std::size_t i = 1; i < fake.calls.size(); ++i) {
      EXPECT_EQ(fake.calls[i].code, kMiscByteRead);
      EXPECT_EQ(fake.calls[i].address, 2);
      reads.push_back(fake.calls[i].reg);
    }
    EXPECT_EQ(reads.front(), 0);
    EXPECT_EQ(reads.back(), 120);
  }
}

// List entry 31 is address value 62. The single read at address 1 is the keep-alive, which shows
// that the picked address does not move it.
TEST_F(AutoRead, AnotherAddressMovesReadsAndWritesButNotTheKeepAlive) {
  load_and_pick(2);
  pick_address(31);
  form.auto_read_Click();
  form.Timer1_Timer();
  EXPECT_EQ(fake.calls.front(), kKeepAlive);
  EXPECT_EQ(fake.reads_at(62).size(), 51u);
  EXPECT_EQ(fake.reads_at(1).size(), 1u);
  // Auto read goes off again before the manual read and the write are checked, each on a cleared
  // call list.
  form.auto_read_Click();
  fake.calls.clear();
  form.read_from_device_register_0_Click();
  EXPECT_EQ(fake.reads_at(62).size(), 51u);
  fake.calls.clear();
  form.write_to_register_01_Click();
  ASSERT_EQ(misc_calls(kMiscByteWrite).size(), 1u);
  EXPECT_EQ(misc_calls(kMiscByteWrite)[0].address, 62);
}

// The generation stands still as long as no control changes. It is compared after a failed
// keep-alive and again after one that answers 0xFF, so neither outcome may reach a label or the
// status line.
TEST_F(AutoRead, TheKeepAlivesResultIsDropped) {
  load_and_pick(2);
  fake.registers[0] = 0xFF;
  fake.failing_registers = {0};
  const uint64_t before = form.controls().generation();
  form.Timer1_Timer();
  EXPECT_EQ(form.controls().generation(), before);
  fake.failing_registers.clear();
  form.Timer1_Timer();
  EXPECT_EQ(form.controls().generation(), before);
}

TEST_F(AutoRead, AnErrorAtTheKeepAliveEndsTheTick) {
  load_and_pick(0);
  form.auto_read_Click();
  // misc_calls counts the calls so far, so one more is the very next one, the tick's keep-alive.
  // The fake records the call before raising, so it still shows in the list.
  fake.raise_at_misc = fake.misc_calls + 1;
  fake.raise_text = "bus stuck";
  form.Timer1_Timer();
  EXPECT_EQ(fake.calls, std::vector<Call>{kKeepAlive});  // no read cycle
  EXPECT_EQ(status_line(), "Adapter error: bus stuck");
  EXPECT_EQ(form.auto_read_flag(), kTrue);  // the next tick tries again
  fake.calls.clear();
  form.Timer1_Timer();
  EXPECT_EQ(fake.calls.size(), 52u);
}

// The pick runs a read cycle of its own, so the calls are cleared before the ticks. Two ticks then
// give two keep-alives and no cycle.
TEST_F(AutoRead, PickingAModeSwitchesAutoReadOff) {
  load_and_pick(0);
  form.auto_read_Click();
  pick_mode(1);
  EXPECT_EQ(form.auto_read_flag(), kFalse);
  fake.calls.clear();
  form.Timer1_Timer();
  form.Timer1_Timer();
  EXPECT_EQ(fake.calls, (std::vector<Call>{kKeepAlive, kKeepAlive}));
}

}  // namespace
}  // namespace qlm::test
