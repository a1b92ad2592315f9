// Picking an operating mode: message, enabling by mode, auto read off, buttons, one read.
#include <algorithm>
#include <map>

#include "mode_selection.h"
#include "panel_fixture.h"

namespace qlm::test {
namespace {

using C = ControlId;
using ModeSelection = PanelTest;

// Modes 0 and 1 are expected to show this text, and mode 2 the one after it. Both are compared
// whole, so a change of a single character in the panel's wording has to be repeated here.
constexpr const char* kPins12 =
    "Insure pins 1 and 2 of jumper JMS1 are connected, and then reset the device using pushbutton "
    "switch S1";
constexpr const char* kPins23 =
    "Insure pins 2 and 3 of jumper JMS1 are connected, and then reset the device using pushbutton "
    "switch S1";

// The controls whose enabled state mode selection sets.
const std::vector<ControlId> kTableControls{
    C::write_to_register_01, C::tsd_fault, C::ac_high, C::ac_low, C::uv_ov_faults_disable,
    C::all_channels_disable, C::software_reset, C::write_to_register_1111, C::tsd_test,
    C::discovery_halt, C::discovery_timers_disable, C::por_disable, C::dc_disconnect_timer_disable,
    C::ted_timer_disable, C::write_to_register_10, C::function_combo_box,
    C::discovery_fault_disable, C::disconnect_disable, C::decivolts_legacy,
    C::milliamps_classification, C::degrees_c, C::write_to_register_11, C::port_enable,
    C::a_to_d_start, C::a_to_d_abort, C::class_power_limit_enable};

// Disabled in "Semi-Auto", enabled in "Power Management".
bool power_management_only(ControlId id) {
  // These four are all that separates mode 1 from mode 2 in expected_enabled; the other listed
  // controls are enabled in both.
  return id == C::function_combo_box || id == C::decivolts_legacy ||
         id == C::milliamps_classification || id == C::degrees_c;
}

// States the rule apart from enabling_table(), so the table is checked against something other
// than itself. Every value except 0 and 1 falls to the last case, so this holds only for modes 0
// to 2; the tests with other indexes do not use it.
bool expected_enabled(ControlId id, int mode) {
  switch (mode) {
    case 0: return false;
    case 1: return !power_management_only(id);
    default: return true;
  }
}

// Enabled states of every control, by name and element.
std::map<std::pair<ControlId, int>, bool> enabled_states(const ControlModel& controls) {
  // Keyed by control and element, so two snapshots compare with == and a test can overwrite single
  // entries to describe an expected change.
  std::map<std::pair<ControlId, int>, bool> result;
  for (const ControlInfo& info : all_controls())
    for (int e = 0; e < info.count; ++e) result[{info.id, e}] = controls.enabled(info.id, e);
  return result;
}

// The vector comparison covers order and duplicates as well as membership: a control moved,
// repeated or added in the table fails here even when its three mode values are right.
TEST_F(ModeSelection, TheTableListsExactlyTheseControls) {
  std::vector<ControlId> listed;
  for (const EnablingRow& row : enabling_table()) {
    listed.push_back(row.control);
    for (int mode = 0; mode < 3; ++mode)
      EXPECT_EQ(row.enabled[mode], expected_enabled(row.control, mode))
          << control_info(row.control).name << " mode " << mode;
  }
  EXPECT_EQ(listed, kTableControls);
  EXPECT_TRUE(in_enabling_table(C::degrees_c));
  EXPECT_FALSE(in_enabling_table(C::port_fault));
  EXPECT_FALSE(in_enabling_table(C::read_from_device_register_0));
}

class EachMode : public ModeSelection, public ::testing::WithParamInterface<int> {};

TEST_P(EachMode, EnablesByModeShowsItsMessageAndReadsOnce) {
  const int mode = GetParam();
  form.Form_Load();
  // Drops the calls made by Form_Load, so that the 51 reads counted below belong to the pick
  // alone.
  fake.calls.clear();
  const auto before = enabled_states(controls());
  pick_mode(mode);

  EXPECT_EQ(prompt.messages, std::vector<std::string>{mode == 2 ? kPins23 : kPins12});
  for (const auto& [key, was] : before) {
    const auto [id, e] = key;
    bool expected = was;
    // Listed controls take the value of the new mode, the auto read and read buttons end enabled
    // in each mode, and whatever remains must equal the snapshot taken before the pick.
    if (std::find(kTableControls.begin(), kTableControls.end(), id) != kTableControls.end())
      expected = expected_enabled(id, mode);
    if (id == C::auto_read || id == C::read_from_device_register_0) expected = true;
    EXPECT_EQ(controls().enabled(id, e), expected) << control_info(id).name << "[" << e << "]";
  }
  EXPECT_EQ(controls().text(C::auto_read), "Enable auto read");
  EXPECT_EQ(form.auto_read_flag(), kFalse);
  EXPECT_EQ(byte_reads(), static_cast<std::size_t>(51));
  EXPECT_TRUE(misc_calls(kMiscByteWrite).empty());  // nothing is written to the chip
}

INSTANTIATE_TEST_SUITE_P(Modes, EachMode, ::testing::Values(0, 1, 2));

TEST_F(ModeSelection, TheReadThatEndsAPickFollowsTheNewModesRule) {
  for (int reg = 0; reg < 128; ++reg) fake.registers[static_cast<int16_t>(reg)] = 0;
  for (int p = 0; p < 4; ++p)
    for (int low : {8, 10, 12}) {
      // 0x03 * 256 + 0xE8 = 1000. The index is register * 8 + port, so the low voltage byte of
      // port 1 is at 8 * 8 + 1 = 65.
      fake.registers[static_cast<int16_t>(low * 8 + p)] = 0xE8;  // raw 1000
      fake.registers[static_cast<int16_t>((low + 1) * 8 + p)] = 0x03;
    }
  // With code 0, "Disable", the running voltage would be zeroed in modes 0 and 1, and the 2.852
  // expected below would not appear.
  for (int p = 0; p < 4; ++p) fake.registers[static_cast<int16_t>(40 + p)] = 2;  // Power On
  form.Form_Load();
  pick_mode(2);
  EXPECT_EQ(controls().text(C::decivolts_legacy, 0), "0.713");
  EXPECT_EQ(controls().text(C::milliamps_classification, 1), "2.35");
  EXPECT_EQ(controls().text(C::degrees_c, 2), "5");
  // The registers are unchanged; only the enabling differs. The three labels are disabled before
  // the read that ends the pick, so that read writes zero texts. Had the read come first, the
  // figures of mode 2 would still be showing. The raw temperature goes to zero with its degrees
  // label, while the running voltage does not depend on the mode here.
  pick_mode(0);
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(controls().text(C::decivolts_legacy, p), "0.000");
    EXPECT_EQ(controls().text(C::milliamps_classification, p), "0.00");
    EXPECT_EQ(controls().text(C::degrees_c, p), "0");
    EXPECT_EQ(controls().text(C::temperature_raw, p), "0");
    EXPECT_EQ(controls().text(C::decivolts_running, p), "2.852");
  }
  pick_mode(1);
  EXPECT_EQ(controls().text(C::degrees_c, 3), "0");
}

// Mode 0 has to switch off what mode 2 switched on, not merely leave it alone. The two read
// buttons are outside the table and stay enabled.
TEST_F(ModeSelection, PowerManagementThenAutoDisablesEverythingAgain) {
  form.Form_Load();
  pick_mode(2);
  pick_mode(0);
  for (ControlId id : kTableControls)
    for (int e = 0; e < control_info(id).count; ++e)
      EXPECT_FALSE(controls().enabled(id, e)) << control_info(id).name << "[" << e << "]";
  EXPECT_TRUE(controls().enabled(C::read_from_device_register_0));
  EXPECT_TRUE(controls().enabled(C::auto_read));
}

TEST_F(ModeSelection, TheMessageComesBeforeEverythingElse) {
  form.Form_Load();
  pick_mode(0);
  // Auto read has to be on before the second pick, or the probe could not tell "not yet switched
  // off" from "was off all along". It also leaves the read button disabled, which the pick must
  // undo.
  form.auto_read_Click();  // auto read on
  ASSERT_EQ(form.auto_read_flag(), kTrue);
  fake.calls.clear();
  const auto before = enabled_states(controls());

  // Guards against a prompt that is never shown: the expectations inside the callback would then
  // not run and the test would pass without checking the order.
  bool probed = false;
  prompt.on_show = [&](std::string_view) {
    probed = true;
    EXPECT_EQ(enabled_states(controls()), before);  // no enabling yet
    EXPECT_EQ(form.auto_read_flag(), kTrue);        // auto read not yet off
    EXPECT_EQ(controls().text(C::auto_read), "Disable auto read");
    EXPECT_FALSE(controls().enabled(C::read_from_device_register_0));
    EXPECT_TRUE(fake.calls.empty());  // nothing read yet
  };
  pick_mode(2);
  EXPECT_TRUE(probed);
  EXPECT_EQ(form.auto_read_flag(), kFalse);
  EXPECT_EQ(controls().text(C::auto_read), "Enable auto read");
  EXPECT_TRUE(controls().enabled(C::read_from_device_register_0));
  EXPECT_TRUE(controls().enabled(C::auto_read));
  EXPECT_EQ(byte_reads(), 51u);

  // Ticks after the pick run no read cycle.
  fake.calls.clear();
  // The tick still makes one byte read at address 1. With auto read on, the reads of a cycle would
  // follow it in the list.
  form.Timer1_Timer();
  EXPECT_EQ(fake.calls, (std::vector<Call>{{"MiscCommand", kMiscByteRead, 1, 0, 0}}));
}

class NoSelection : public ModeSelection, public ::testing::WithParamInterface<int> {};

// An index outside 0 to 2 skips the message and the table, but the rest of the pick still runs:
// auto read goes off, both buttons are enabled and one cycle is read.
TEST_P(NoSelection, ShowsNoMessageChangesNoEnablingButStillReads) {
  form.Form_Load();
  fake.calls.clear();
  auto before = enabled_states(controls());
  pick_mode(GetParam());
  EXPECT_TRUE(prompt.messages.empty());
  before[{C::auto_read, 0}] = true;
  before[{C::read_from_device_register_0, 0}] = true;
  EXPECT_EQ(enabled_states(controls()), before);
  EXPECT_EQ(form.auto_read_flag(), kFalse);
  EXPECT_EQ(controls().text(C::auto_read), "Enable auto read");
  EXPECT_EQ(byte_reads(), 51u);
}

// Just below the range, just above it, and far beyond it.
INSTANTIATE_TEST_SUITE_P(Indexes, NoSelection, ::testing::Values(-1, 3, 100));

TEST_F(ModeSelection, TheSameModeAgainRepeatsEveryStep) {
  form.Form_Load();
  fake.calls.clear();
  pick_mode(1);
  // Turns auto read on between the picks, so the second one has something to switch off. The total
  // of 102 is 2 * 51, so this click reads nothing itself.
  form.auto_read_Click();
  pick_mode(1);
  EXPECT_EQ(prompt.messages, (std::vector<std::string>{kPins12, kPins12}));
  EXPECT_EQ(byte_reads(), 102u);
  EXPECT_EQ(form.auto_read_flag(), kFalse);
  EXPECT_EQ(controls().text(C::auto_read), "Enable auto read");
}

TEST_F(ModeSelection, AutoAndSemiAutoShareTheirMessage) {
  EXPECT_EQ(mode_message(0), kPins12);
  EXPECT_EQ(mode_message(1), kPins12);
  EXPECT_EQ(mode_message(2), kPins23);
}

}  // namespace
}  // namespace qlm::test
