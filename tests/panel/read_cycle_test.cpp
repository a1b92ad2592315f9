// The read cycle: order of the 51 reads, decoding, conversions, the zeroing
// condition, the enabled rule, failed reads and raised errors.
#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <ostream>
#include <set>
#include <utility>

#include "adapter_error.h"
#include "fake_adapter.h"
#include "read_cycle.h"
#include "chip.h"

namespace qlm::test {
namespace {

using C = ControlId;

// Runs the cycle directly on a control model and a fake adapter, without a form. Selecting a mode
// here only sets the list position and applies no enabling table, so the engineering unit labels
// stay enabled in each mode unless a test disables them. What the mode changes in these tests is
// therefore the zeroing rule alone.
class ReadCycleTest : public ::testing::Test {
 protected:
  void run() { run_read_cycle(controls, bus, fake); }
  void mode(int position) { controls.set_selected(C::mode_list, 0, position); }
  // A measurement pair of port `port` whose low register is `low_register`.
  void set_pair(int low_register, int port, int raw, int active = 0) {
    // Splits a 15-bit raw value over two registers, with the active flag in bit 7 of the high one.
    // For raw 1000 (0x03E8) and active 1 the low byte is 0xE8 and the high byte 0x03 | 0x80 =
    // 0x83.
    fake.registers[register_byte(low_register, port)] = static_cast<int16_t>(raw & 0xFF);
    fake.registers[register_byte(low_register + 1, port)] =
        static_cast<int16_t>(((raw >> 8) & 0x7F) | (active << 7));
  }
  void set_all_pairs(int raw, int active = 0) {
    for (int low : {6, 8, 10, 12})
      for (int p = 0; p < 4; ++p) set_pair(low, p, raw, active);
  }

  ControlModel controls;
  FakeAdapter fake;
  int16_t bus = 2;
};

// The count is 2 single registers, 4 * 4 port registers, 4 * 4 * 2 bytes of measurement pairs and
// 1 final register: 2 + 16 + 32 + 1 = 51. The low byte of a pair comes directly before its high
// byte, and registers 2 to 5 go through all four ports before the next register starts.
std::vector<int16_t> expected_read_order() {
  std::vector<int16_t> order{0, 8};
  for (int reg : {2, 3, 4, 5})
    for (int p = 0; p < 4; ++p) order.push_back(register_byte(reg, p));
  for (int low : {6, 8, 10, 12})
    for (int p = 0; p < 4; ++p) {
      order.push_back(register_byte(low, p));
      order.push_back(register_byte(low + 1, p));
    }
  order.push_back(120);
  return order;
}

TEST_F(ReadCycleTest, Reads51RegisterBytesInFixedOrderAtTheBusAddress) {
  // Differs from the fixture's 2, so a cycle that used a fixed address would fail.
  bus = 62;
  run();
  const std::vector<int16_t> order = expected_read_order();
  ASSERT_EQ(order.size(), static_cast<std::size_t>(kReadsPerCycle));
  EXPECT_EQ(fake.reads_at(62), order);
  // reads_at lists only the reads at address 62; the equal total shows that no call went to
  // another address or was of another kind.
  EXPECT_EQ(fake.calls.size(), order.size());  // byte reads only: nothing written
  for (const Call& call : fake.calls) EXPECT_EQ(call.code, kMiscByteRead);
  EXPECT_EQ(bus, 62);
}

struct ConversionCase {
  // One raw value goes into all four measurement pairs, so each case checks every conversion at
  // once. The texts are exact, including the number of decimals and the rounding.
  int raw;
  int high_flag;
  const char* microamps;
  const char* running_volts;
  const char* legacy_volts;
  const char* running_ma;
  const char* class_ma;
  const char* degrees;
  friend void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << "raw " << c.raw << ", high flag " << c.high_flag;
  }
};

class Conversions : public ReadCycleTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(Conversions, ShowRawAndEngineeringUnitsInPowerManagement) {
  const ConversionCase& c = GetParam();
  // The status registers are left unset and read as code 0, "Disable", which would zero the
  // voltages in any other mode.
  mode(2);
  set_all_pairs(c.raw, c.high_flag);
  run();
  const std::string raw = std::to_string(c.raw);
  const std::string flag = c.high_flag ? "1" : "0";
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE("port " + std::to_string(p));
    EXPECT_EQ(controls.text(C::resistance_measurement_active, p), flag);
    EXPECT_EQ(controls.text(C::resistance_raw, p), raw);
    EXPECT_EQ(controls.text(C::resistance_microamps, p), c.microamps);
    EXPECT_EQ(controls.text(C::voltage_measurement_active, p), flag);
    EXPECT_EQ(controls.text(C::voltage_raw, p), raw);
    EXPECT_EQ(controls.text(C::decivolts_running, p), c.running_volts);
    EXPECT_EQ(controls.text(C::decivolts_legacy, p), c.legacy_volts);
    EXPECT_EQ(controls.text(C::current_measurement_active, p), flag);
    EXPECT_EQ(controls.text(C::current_raw, p), raw);
    EXPECT_EQ(controls.text(C::milliamps_running, p), c.running_ma);
    EXPECT_EQ(controls.text(C::milliamps_classification, p), c.class_ma);
    EXPECT_EQ(controls.text(C::temperature_measurement_active, p), flag);
    EXPECT_EQ(controls.text(C::temperature_raw, p), raw);
    EXPECT_EQ(controls.text(C::degrees_c, p), c.degrees);
  }
}

// The expected figures lie on straight lines through 0 and the full-scale row: for raw 1000 the
// running voltage is 1000 * 93.45 / 32767 = 2.852 and the temperature 1000 * 150 / 32767 = 4.58,
// shown as 5. 32767 is the largest 15-bit value; with the flag set its high byte is 0xFF, and the
// flag must not leak into the number. 258 is 0x0102, so swapped bytes would give 513 instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, Conversions,
    ::testing::Values(ConversionCase{0, 0, "0", "0.000", "0.000", "0.00", "0.00", "0"},
                      ConversionCase{1000, 0, "165", "2.852", "0.713", "27.47", "2.35", "5"},
                      ConversionCase{32767, 0, "5400", "93.450", "23.360", "900.00", "77.14", "150"},
                      ConversionCase{32767, 1, "5400", "93.450", "23.360", "900.00", "77.14", "150"},
                      ConversionCase{0, 1, "0", "0.000", "0.000", "0.00", "0.00", "0"},
                      ConversionCase{258, 0, "43", "0.736", "0.184", "7.09", "0.61", "1"}));

TEST_F(ReadCycleTest, TheLowRegisterEntersWhole) {
  mode(2);
  // A control that returns more than a byte: the low value is not masked.
  fake.registers[register_byte(6, 0)] = 0x1FF;
  // The high byte adds 256 to the low value of 511, giving 767. Masking the low value to a byte
  // would give 255 + 256 = 511, and so would joining the two with a bitwise or.
  fake.registers[register_byte(7, 0)] = 0x01;
  run();
  EXPECT_EQ(controls.text(C::resistance_raw, 0), "767");
}

// Which control a single set bit of a register reaches, and how it shows.
struct BitCase {
  int16_t register_byte;
  int bit;
  ControlId control;  // the control that changes; for unused bits: none
  int element;
  const char* text;   // for labels; check boxes must be checked, lists selected by `selected`
  // Used for the function list only; -1 marks the cases that have no list position to check.
  int selected = -1;
};

// Borrows a control that no bit is expected to reach, so it cannot be mistaken for a real target.
// The test returns early on it and never looks at the control itself.
constexpr ControlId kNone = ControlId::open_first_free_device_succcess;

void PrintTo(const BitCase& c, std::ostream* os) {
  *os << "register byte " << c.register_byte << " bit " << c.bit << " to ";
  if (c.control == kNone)
    *os << "none";
  else
    *os << control_info(c.control).name << " " << c.element;
}

class SingleBit : public ReadCycleTest, public ::testing::WithParamInterface<BitCase> {};

// Finds the effect of one bit by difference: one cycle over registers that all read 0, another
// with a single bit set, then a comparison of every control element. That catches a bit that also
// reaches a second control, which checking the expected one alone would miss.
TEST_P(SingleBit, ReachesExactlyItsControl) {
  const BitCase& c = GetParam();
  ControlModel baseline;
  // Both models need the same mode, because the list position is itself part of the comparison and
  // would otherwise be counted as a change.
  baseline.set_selected(C::mode_list, 0, 2);
  {
    // A separate adapter keeps the baseline's calls and registers apart from those of the tested
    // run.
    FakeAdapter zeros;
    int16_t address = 2;
    run_read_cycle(baseline, address, zeros);
  }
  mode(2);  // no zeroing
  fake.registers[c.register_byte] = static_cast<int16_t>(1 << c.bit);
  run();

  std::vector<std::pair<ControlId, int>> changed;
  for (const ControlInfo& info : all_controls())
    for (int e = 0; e < info.count; ++e) {
      const ControlState& now = controls.state(info.id, e);
      const ControlState& before = baseline.state(info.id, e);
      if (now.text != before.text || now.checked != before.checked || now.selected != before.selected)
        changed.emplace_back(info.id, e);
    }
  if (c.control == kNone) {
    // The streamed text is evaluated only when the check fails, and then the vector has an
    // element, so front() is not called on an empty one.
    EXPECT_TRUE(changed.empty()) << control_info(changed.front().first).name;
    return;
  }
  // Has to be an ASSERT, since the next lines index the first element.
  ASSERT_EQ(changed.size(), 1u) << "register byte " << c.register_byte << " bit " << c.bit;
  EXPECT_EQ(changed[0].first, c.control) << control_info(changed[0].first).name;
  EXPECT_EQ(changed[0].second, c.element);
  // The kind decides which expectation of the case counts: a box must be ticked, a list must stand
  // at the given position, and anything else must show the given text.
  switch (control_info(c.control).kind) {
    case ControlKind::kCheckBox: EXPECT_EQ(controls.checked(c.control, c.element), 1); break;
    case ControlKind::kFunctionList:
      EXPECT_EQ(controls.selected(c.control, c.element), c.selected);
      break;
    default: EXPECT_EQ(controls.text(c.control, c.element), c.text); break;
  }
}

// A bit inside a wider field shows the code it makes alone: bit 5 of byte 35 (register 4, port 3)
// gives 32 >> 3 = 4, hence "Class 4", and bit 1 gives fault code 2, "Thermal". The ports vary
// between rows, so a mix-up of elements shows as well.
INSTANTIATE_TEST_SUITE_P(
    Registers, SingleBit,
    ::testing::Values(
        // register 0
        BitCase{0, 0, C::chip_id, 0, "1"}, BitCase{0, 1, C::chip_id, 0, "2"},
        BitCase{0, 2, C::chip_revision, 0, "1"}, BitCase{0, 3, C::chip_revision, 0, "2"},
        BitCase{0, 4, C::port_fault, 0, ""}, BitCase{0, 5, C::port_fault, 1, ""},
        BitCase{0, 6, C::port_fault, 2, ""}, BitCase{0, 7, C::port_fault, 3, ""},
        // register 1
        BitCase{8, 0, C::software_reset, 0, ""}, BitCase{8, 1, C::all_channels_disable, 0, ""},
        BitCase{8, 2, C::uv_ov_faults_disable, 0, ""}, BitCase{8, 3, C::ac_low, 0, ""},
        BitCase{8, 4, C::ac_high, 0, ""}, BitCase{8, 5, C::tsd_fault, 0, ""},
        BitCase{8, 6, kNone, 0, ""}, BitCase{8, 7, kNone, 0, ""},
        // register 2, ports 0 and 3
        BitCase{16, 0, C::function_combo_box, 0, "", 1}, BitCase{19, 1, C::function_combo_box, 3, "", 2},
        BitCase{16, 2, C::function_combo_box, 0, "", 4}, BitCase{19, 3, C::function_combo_box, 3, "", 8},
        BitCase{16, 4, C::disconnect_disable, 0, ""}, BitCase{19, 5, C::discovery_fault_disable, 3, ""},
        BitCase{16, 6, kNone, 0, ""}, BitCase{19, 7, kNone, 0, ""},
        // register 3
        BitCase{24, 0, kNone, 0, ""}, BitCase{27, 1, C::class_power_limit_enable, 3, ""},
        BitCase{24, 2, C::a_to_d_abort, 0, ""}, BitCase{27, 3, C::a_to_d_start, 3, ""},
        BitCase{25, 4, C::port_enable, 1, ""}, BitCase{26, 5, kNone, 0, ""},
        BitCase{24, 6, kNone, 0, ""}, BitCase{27, 7, kNone, 0, ""},
        // register 4
        BitCase{32, 0, C::fault_label, 0, "UV/OV"}, BitCase{35, 1, C::fault_label, 3, "Thermal"},
        BitCase{33, 2, C::fault_label, 1, "DC Disconnect"}, BitCase{34, 3, C::class_label, 2, "Class 1"},
        BitCase{32, 4, C::class_label, 0, "Class 2"}, BitCase{35, 5, C::class_label, 3, "Class 4"},
        BitCase{32, 6, C::function_done_label, 0, "1"}, BitCase{35, 7, C::discovery_fail_label, 3, "1"},
        // register 5
        BitCase{40, 0, C::detect_status_label, 0, "Searching"},
        BitCase{43, 1, C::detect_status_label, 3, "Power On"},
        BitCase{41, 2, C::detect_status_label, 1, "Test"}, BitCase{42, 3, C::a_to_d_active_label, 2, "1"},
        BitCase{40, 4, kNone, 0, ""}, BitCase{43, 7, kNone, 0, ""},
        // the active flags of the pairs
        BitCase{56, 7, C::resistance_measurement_active, 0, "1"},
        BitCase{73, 7, C::voltage_measurement_active, 1, "1"},
        BitCase{90, 7, C::current_measurement_active, 2, "1"},
        BitCase{107, 7, C::temperature_measurement_active, 3, "1"},
        // register 15
        BitCase{120, 0, kNone, 0, ""}, BitCase{120, 1, C::ted_timer_disable, 0, ""},
        BitCase{120, 2, C::dc_disconnect_timer_disable, 0, ""}, BitCase{120, 3, C::por_disable, 0, ""},
        BitCase{120, 4, C::discovery_timers_disable, 0, ""}, BitCase{120, 5, C::discovery_halt, 0, ""},
        BitCase{120, 6, C::tsd_test, 0, ""}, BitCase{120, 7, kNone, 0, ""}));

// Byte 16 holds function code 0b1011 = 11, byte 33 is register 4 of port 1 with class code 6, and
// byte 42 is register 5 of port 2 with status code 5. Mode 0 does not zero the class here, because
// on a first run the status labels are still empty.
TEST_F(ReadCycleTest, MultiBitCodesSelectTheirTexts) {
  mode(0);
  fake.registers[16] = 0b1011;
  fake.registers[33] = 6 << 3;
  fake.registers[42] = 5;
  run();
  EXPECT_EQ(controls.selected(C::function_combo_box, 0), 11);
  EXPECT_EQ(function_texts()[11], "Current");
  EXPECT_EQ(controls.text(C::class_label, 1), "Unused(6)");
  EXPECT_EQ(controls.text(C::detect_status_label, 2), "Other Fault");
  EXPECT_EQ(controls.text(C::chip_id), "0");
}

// Zeroing: a port that showed "Searching" or "Disable" shows no class (from the
// previous run's status) and no voltage (from this run's), except in mode 2.
struct ZeroingCase {
  int mode;
  int status_code;
  bool zeroed;
  friend void PrintTo(const ZeroingCase& c, std::ostream* os) {
    *os << "mode " << c.mode << ", status " << c.status_code << (c.zeroed ? ", zeroed" : ", kept");
  }
};

class Zeroing : public ReadCycleTest, public ::testing::WithParamInterface<ZeroingCase> {};

// The class register is read before the status register and the voltage pair after it. The class
// decision can therefore see only the label left by the previous run, while the voltage decision
// sees this run's. Two runs are needed to check both.
TEST_P(Zeroing, ClassFromThePreviousRunVoltageFromThisRun) {
  const ZeroingCase& c = GetParam();
  mode(c.mode);
  // 3 << 3 puts class code 3 into bits 3 to 5 and 2 is the fault code, so the register holds 26.
  // Only the class part may be zeroed.
  fake.registers[register_byte(4, 1)] = (3 << 3) | 2;  // class 3, fault "Thermal"
  fake.registers[register_byte(5, 1)] = static_cast<int16_t>(c.status_code);
  set_pair(8, 1, 1000, 1);
  set_pair(8, 0, 1000, 0);  // port 0 reads status "Disable" too

  run();
  // First run: the status labels were empty, so the class always shows.
  EXPECT_EQ(controls.text(C::class_label, 1), "Class 3");
  EXPECT_EQ(controls.text(C::fault_label, 1), "Thermal");
  // Zeroing replaces the raw value and both voltages, but the active flag still shows what the
  // register holds.
  EXPECT_EQ(controls.text(C::voltage_measurement_active, 1), "1");
  EXPECT_EQ(controls.text(C::voltage_raw, 1), c.zeroed ? "0" : "1000");
  EXPECT_EQ(controls.text(C::decivolts_running, 1), c.zeroed ? "0.000" : "2.852");
  EXPECT_EQ(controls.text(C::decivolts_legacy, 1), c.zeroed ? "0.000" : "0.713");

  // The registers are the same; what differs is that the first run has filled in the status
  // labels, so the class now follows the zeroing rule.
  run();
  EXPECT_EQ(controls.text(C::class_label, 1), c.zeroed ? "Class 0" : "Class 3");
  EXPECT_EQ(controls.text(C::fault_label, 1), "Thermal");
  EXPECT_EQ(controls.text(C::voltage_raw, 1), c.zeroed ? "0" : "1000");
  // The other measurements never zero.
  EXPECT_EQ(controls.text(C::current_raw, 1), "0");
  // Port 0 shows "Disable" (code 0): zeroed unless in mode 2.
  EXPECT_EQ(controls.text(C::voltage_raw, 0), c.mode == 2 ? "1000" : "0");
}

// No selection (-1) follows the same rule as modes 0 and 1. Only codes 0 and 1 zero; codes 2, 3
// and 5 keep the values in those modes too.
INSTANTIATE_TEST_SUITE_P(Cases, Zeroing,
                         ::testing::Values(ZeroingCase{-1, 1, true}, ZeroingCase{0, 1, true},
                                           ZeroingCase{1, 1, true}, ZeroingCase{2, 1, false},
                                           ZeroingCase{0, 0, true}, ZeroingCase{1, 0, true},
                                           ZeroingCase{2, 0, false}, ZeroingCase{0, 2, false},
                                           ZeroingCase{-1, 5, false}, ZeroingCase{1, 3, false}));

// Takes one port from Searching to Power On to Disable. At each change the voltage reacts in the
// same run and the class one run later, so for one run the two labels follow different statuses.
TEST_F(ReadCycleTest, ClassDecisionLagsOneRunBehindTheStatus) {
  mode(0);
  fake.registers[register_byte(4, 2)] = 4 << 3;
  set_pair(8, 2, 1000);
  fake.registers[register_byte(5, 2)] = 1;  // Searching
  run();
  fake.registers[register_byte(5, 2)] = 2;  // Power On
  run();
  EXPECT_EQ(controls.text(C::class_label, 2), "Class 0");  // last run said Searching
  EXPECT_EQ(controls.text(C::voltage_raw, 2), "1000");     // this run says Power On
  run();
  EXPECT_EQ(controls.text(C::class_label, 2), "Class 4");

  // The reverse change: the label still says "Power On" when the class is decoded, so "Class 4"
  // stays, while the voltage is already zero.
  fake.registers[register_byte(5, 2)] = 0;  // Disable
  run();
  EXPECT_EQ(controls.text(C::class_label, 2), "Class 4");
  EXPECT_EQ(controls.text(C::voltage_raw, 2), "0");
  EXPECT_EQ(controls.text(C::decivolts_running, 2), "0.000");
}

TEST_F(ReadCycleTest, OnlyTheExactStatusTextsZero) {
  mode(0);
  fake.registers[register_byte(4, 0)] = 1 << 3;
  for (const char* text : {"searching", "Searching ", "DISABLE", "Disabled", ""}) {
    // Plays the part of a previous run's status. It has to be set again on each pass, because
    // every run overwrites the label with "Power On".
    controls.set_text(C::detect_status_label, 0, text);
    // Register 5 reads code 2, so the voltage decision sees "Power On" anyway.
    fake.registers[register_byte(5, 0)] = 2;
    run();
    EXPECT_EQ(controls.text(C::class_label, 0), "Class 1") << '"' << text << '"';
  }
}

// The enabled state of a label, not the mode, decides whether its conversion is shown: mode 2 is
// selected throughout and only port 2 has labels switched off. The raw temperature depends on its
// degrees label, whereas the raw voltage and current do not depend on theirs.
TEST_F(ReadCycleTest, DisabledLabelsShowZeroTexts) {
  mode(2);
  set_all_pairs(1000);
  controls.set_enabled(C::decivolts_legacy, 2, false);
  controls.set_enabled(C::milliamps_classification, 2, false);
  controls.set_enabled(C::degrees_c, 2, false);
  run();
  EXPECT_EQ(controls.text(C::decivolts_legacy, 2), "0.000");
  EXPECT_EQ(controls.text(C::milliamps_classification, 2), "0.00");
  EXPECT_EQ(controls.text(C::degrees_c, 2), "0");
  EXPECT_EQ(controls.text(C::temperature_raw, 2), "0");
  // The rest of port 2 is measured as usual.
  EXPECT_EQ(controls.text(C::decivolts_running, 2), "2.852");
  EXPECT_EQ(controls.text(C::milliamps_running, 2), "27.47");
  EXPECT_EQ(controls.text(C::voltage_raw, 2), "1000");
  EXPECT_EQ(controls.text(C::current_raw, 2), "1000");
  // Other ports keep their values, and nothing changed its enabled state.
  EXPECT_EQ(controls.text(C::decivolts_legacy, 1), "0.713");
  EXPECT_EQ(controls.text(C::degrees_c, 3), "5");
  EXPECT_FALSE(controls.enabled(C::degrees_c, 2));
  EXPECT_TRUE(controls.enabled(C::degrees_c, 3));
}

// A failing read leaves the transfer value as it was, and the pairs keep separate values for their
// low and high bytes. Ports 0 to 3 of the resistance thus decode as 0x0010, 0x0320, 0x8520 and
// 0x8577. The low value even carries over into the voltage pairs, which start with 0x77.
TEST_F(ReadCycleTest, AFailedReadDecodesTheValueThePreviousReadLeft) {
  mode(2);
  // With every bit set, a successful read would show chip id 3 and four port faults, so the zeros
  // expected below can only come from the failed read.
  fake.registers[0] = 0xFF;
  fake.registers[8] = 0x3F;
  fake.registers[register_byte(6, 0)] = 0x10;
  fake.registers[register_byte(7, 0)] = 0x44;
  fake.registers[register_byte(6, 1)] = 0x20;
  fake.registers[register_byte(7, 1)] = 0x03;
  fake.registers[register_byte(6, 3)] = 0x77;
  fake.registers[register_byte(7, 2)] = 0x85;
  fake.failing_registers = {0,                     // first read of the run: reads as 0
                            register_byte(7, 0),   // first high read: 0, not the low value
                            register_byte(6, 2),   // low: the low of port 1
                            register_byte(7, 3),   // high: the high of port 2
                            register_byte(8, 0)};  // low: the low of resistance port 3
  run();
  EXPECT_EQ(controls.text(C::chip_id), "0");
  EXPECT_EQ(controls.checked(C::port_fault, 3), 0);
  EXPECT_EQ(controls.checked(C::tsd_fault), 1);  // register 1 itself read fine
  EXPECT_EQ(controls.text(C::resistance_raw, 0), "16");
  EXPECT_EQ(controls.text(C::resistance_measurement_active, 0), "0");
  EXPECT_EQ(controls.text(C::resistance_raw, 1), std::to_string(3 * 256 + 0x20));
  EXPECT_EQ(controls.text(C::resistance_raw, 2), std::to_string(5 * 256 + 0x20));
  EXPECT_EQ(controls.text(C::resistance_measurement_active, 2), "1");
  EXPECT_EQ(controls.text(C::resistance_raw, 3), std::to_string(5 * 256 + 0x77));
  EXPECT_EQ(controls.text(C::resistance_measurement_active, 3), "1");
  EXPECT_EQ(controls.text(C::voltage_raw, 0), std::to_string(0x77));  // its high read 0
  EXPECT_EQ(fake.calls.size(), static_cast<std::size_t>(kReadsPerCycle));  // no retry
}

// Only the transfer values are covered by this: they start at 0 in each run, so a failed first
// read shows 0 and not the id 3 of the run before. The status labels, in contrast, do carry over
// between runs.
TEST_F(ReadCycleTest, ARegisterFailingInOneRunTakesNothingFromTheRunBefore) {
  mode(2);
  fake.registers[0] = 0x07;
  run();
  EXPECT_EQ(controls.text(C::chip_id), "3");
  fake.failing_registers = {0};
  run();
  EXPECT_EQ(controls.text(C::chip_id), "0");  // the run's transfer value starts at 0
}

// The controls each read of the cycle completes, by the number of that read.
std::vector<std::pair<int, std::pair<ControlId, int>>> written_after_read() {
  // Reads are numbered from 1 in the order of expected_read_order. Registers 2 to 5 of port p are
  // reads 3 + p, 7 + p, 11 + p and 15 + p. The pairs start at read 19, and their controls are
  // listed under the high byte, since nothing is shown before both halves are in: resistance of
  // port 1 is read 20 + 2 * 1 = 22. A change to the read order needs both tables changed.
  std::vector<std::pair<int, std::pair<ControlId, int>>> result;
  auto add = [&](int read, ControlId id, int element) { result.push_back({read, {id, element}}); };
  for (int e = 0; e < 4; ++e) add(1, C::port_fault, e);
  add(1, C::chip_id, 0);
  add(1, C::chip_revision, 0);
  for (ControlId id : {C::tsd_fault, C::ac_high, C::ac_low, C::uv_ov_faults_disable,
                       C::all_channels_disable, C::software_reset})
    add(2, id, 0);
  for (int p = 0; p < 4; ++p) {
    for (ControlId id : {C::discovery_fault_disable, C::disconnect_disable, C::function_combo_box})
      add(3 + p, id, p);
    for (ControlId id : {C::port_enable, C::a_to_d_start, C::a_to_d_abort, C::class_power_limit_enable})
      add(7 + p, id, p);
    for (ControlId id : {C::discovery_fail_label, C::function_done_label, C::class_label, C::fault_label})
      add(11 + p, id, p);
    for (ControlId id : {C::a_to_d_active_label, C::detect_status_label}) add(15 + p, id, p);
    for (ControlId id : {C::resistance_measurement_active, C::resistance_raw, C::resistance_microamps})
      add(20 + 2 * p, id, p);
    for (ControlId id : {C::voltage_measurement_active, C::voltage_raw, C::decivolts_running,
                         C::decivolts_legacy})
      add(28 + 2 * p, id, p);
    for (ControlId id : {C::current_measurement_active, C::current_raw, C::milliamps_running,
                         C::milliamps_classification})
      add(36 + 2 * p, id, p);
    for (ControlId id : {C::temperature_measurement_active, C::temperature_raw, C::degrees_c})
      add(44 + 2 * p, id, p);
  }
  for (ControlId id : {C::tsd_test, C::discovery_halt, C::discovery_timers_disable, C::por_disable,
                       C::dc_disconnect_timer_disable, C::ted_timer_disable})
    add(51, id, 0);
  return result;
}

// Compares the enabled state and the tool tip too, which the single-bit comparison leaves out, so
// an interrupted run that touched either would be noticed.
bool same_content(const ControlState& a, const ControlState& b) {
  return a.text == b.text && a.checked == b.checked && a.selected == b.selected &&
         a.enabled == b.enabled && a.tool_tip == b.tool_tip;
}

class ErrorAtRead : public ReadCycleTest, public ::testing::WithParamInterface<int> {};

// Builds two reference models, one from registers that all read 0 and one from registers that are
// all 0xFF, then stops a third run at read n. Each control must match one reference or the other,
// depending on whether its read came before n.
TEST_P(ErrorAtRead, LeavesExactlyTheEarlierUpdates) {
  const int n = GetParam();
  mode(2);
  run();  // everything reads 0
  const ControlModel before = controls;

  for (int reg = 0; reg < 128; ++reg) fake.registers[static_cast<int16_t>(reg)] = 0xFF;
  ControlModel complete = controls;
  {
    // Works on a copy of the fake, so the complete run adds nothing to the call counter of the one
    // that is about to fail.
    FakeAdapter all_ones = fake;
    int16_t address = 2;
    run_read_cycle(complete, address, all_ones);
  }
  // The counter still holds the 51 calls of the first run; starting again from 0 makes n the
  // number of the read within this run.
  fake.misc_calls = 0;
  fake.raise_at_misc = n;
  EXPECT_THROW(run(), AdapterError);
  EXPECT_EQ(fake.misc_calls, n);  // the run ended at read n

  std::set<std::pair<ControlId, int>> written;
  for (const auto& [read, control] : written_after_read()) {
    // Strictly less, because read n itself raises and delivers nothing. For n = 20 the low
    // resistance byte of port 0 has arrived but the high one has not, so its labels keep their old
    // texts.
    if (read < n) written.insert(control);
    // Precondition: every control that the cycle writes differs between the two runs.
    ASSERT_FALSE(same_content(before.state(control.first, control.second),
                              complete.state(control.first, control.second)))
        << control_info(control.first).name;
  }
  for (const ControlInfo& info : all_controls())
    for (int e = 0; e < info.count; ++e) {
      const bool updated = written.count({info.id, e}) > 0;
      // Anything the cycle does not write is never in the set, so it is compared with the state
      // before the run and must be untouched.
      const ControlModel& expected = updated ? complete : before;
      EXPECT_TRUE(same_content(controls.state(info.id, e), expected.state(info.id, e)))
          << info.name << "[" << e << "] should be " << (updated ? "new" : "old")
          << " after an error at read " << n;
    }
}

// The picks sit at boundaries: the first three reads, the last port of register 2, the starts of
// registers 4 and 5, both halves around the first pair, the first byte of each later measurement,
// and the last two reads.
INSTANTIATE_TEST_SUITE_P(Reads, ErrorAtRead,
                         ::testing::Values(1, 2, 3, 6, 11, 15, 18, 19, 20, 21, 27, 35, 43, 50, 51));

// A locale whose decimal point is a comma, as a German desktop has.
struct CommaPoint : std::numpunct<char> {
  // Replaces only the decimal point; the rest of the numeric formatting stays that of the classic
  // locale.
  char do_decimal_point() const override { return ','; }
};

TEST_F(ReadCycleTest, DecimalPointIsAFullStopUnderAGermanLocale) {
  mode(2);
  set_all_pairs(1000);
  // The C++ global locale affects streams created from now on, and the C locale set next affects
  // the printf family, so number formatting by either route is covered. The locale owns the facet
  // and deletes it, which is why the new has no matching delete.
  const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  std::setlocale(LC_ALL, "de_DE.UTF-8");  // when installed; the numpunct stands in otherwise
  run();
  std::setlocale(LC_ALL, "C");
  // Both settings apply to the whole process, so they are put back before the checks and later
  // tests format numbers as usual.
  std::locale::global(saved);
  EXPECT_EQ(controls.text(C::decivolts_running, 0), "2.852");
  EXPECT_EQ(controls.text(C::milliamps_classification, 0), "2.35");
}

}  // namespace
}  // namespace qlm::test
