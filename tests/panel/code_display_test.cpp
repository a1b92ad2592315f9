// Register bytes, measurement pairs and the code tables.
#include <gtest/gtest.h>

#include <array>

#include "read_cycle.h"
#include "chip.h"

namespace qlm::test {
namespace {

// The port fills the low three bits and the register number the bits above: register 13 at port 3
// is 13 * 8 + 3 = 107.
TEST(RegisterByte, IsRegisterNumberTimesEightPlusPort) {
  struct Case {
    int reg, port;
    int16_t byte;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 8}, Case{2, 3, 19}, Case{5, 0, 40},
                        Case{7, 3, 59}, Case{13, 3, 107}, Case{15, 0, 120}})
    EXPECT_EQ(register_byte(c.reg, c.port), c.byte) << c.reg << "/" << c.port;
}

// The high byte gives its low seven bits to the value: low 0xE8 and high 0x03 make 3 * 256 + 232 =
// 1000. Low 0x00 with high 0x80 must give raw 0 and active 1, so the flag never leaks into the
// value.
TEST(MeasurementPair, RawIsFifteenBitsAndTheFlagIsBitSevenOfHigh) {
  struct Case {
    int low, high, raw, active;
  };
  for (const Case& c : {Case{0x00, 0x80, 0, 1}, Case{0xFF, 0xFF, 32767, 1}, Case{0x02, 0x01, 258, 0},
                        Case{0xFF, 0x7F, 32767, 0}, Case{0x00, 0x00, 0, 0}, Case{0xE8, 0x03, 1000, 0}}) {
    const MeasurementPair m = decode_pair(c.low, c.high);
    EXPECT_EQ(m.raw, c.raw) << c.low << "/" << c.high;
    EXPECT_EQ(m.active, c.active) << c.low << "/" << c.high;
  }
}

// A function's code is its index in this list, so inserting or reordering entries would change
// what each code means. The combo box has its own way to its entries and is checked for the same
// length and the same blank.
TEST(CodeTables, FunctionCodesAreListPositions) {
  const std::array<std::string_view, 16> expected{
      "Disable",     "Discovery 1", "Discovery 2", "Voltage ",   "Legacy ",   "Classification",
      "Ramp Up",     "Sample",      "Ramp Down",   "AC Low",     "AC High",   "Current",
      "Temperature", "Spare (13)",  "Spare (14)",  "Spare (15)"};
  const auto texts = function_texts();
  ASSERT_EQ(texts.size(), expected.size());
  for (std::size_t code = 0; code < expected.size(); ++code) EXPECT_EQ(texts[code], expected[code]);
  EXPECT_EQ(texts[3], "Voltage ");  // the trailing blank is part of the entry
  const auto entries = control_entries(ControlId::function_combo_box);
  ASSERT_EQ(entries.size(), 16u);
  EXPECT_EQ(entries[3], "Voltage ");
}

// Every value of every 3-bit code field, through the panel's display methods.
TEST(CodeTables, EveryCodeHasItsText) {
  const std::array<std::string_view, 8> classes{"Class 0",   "Class 1",   "Class 2",   "Class 3",
                                                "Class 4",   "Unused(5)", "Unused(6)", "Unused(7)"};
  const std::array<std::string_view, 8> faults{"None",          "UV/OV",     "Thermal",   "Overload",
                                               "DC Disconnect", "Unused(5)", "Unused(6)", "Unused(7)"};
  const std::array<std::string_view, 8> statuses{"Disable", "Searching",   "Power On",  "Fault",
                                                 "Test",    "Other Fault", "Unused(6)", "Unused(7)"};
  // Each code goes through both the display method and the plain text function, and the two must
  // agree. Code 5 is where the tables differ: "Other Fault" as a detect status, "Unused(5)" as a
  // class or a fault.
  ControlModel controls;
  for (uint8_t port = 0; port < 4; ++port) {
    for (uint8_t code = 0; code < 8; ++code) {
      display_class(controls, port, code);
      display_fault(controls, port, code);
      display_detect_status(controls, port, code);
      EXPECT_EQ(controls.text(ControlId::class_label, port), classes[code]);
      EXPECT_EQ(controls.text(ControlId::fault_label, port), faults[code]);
      EXPECT_EQ(controls.text(ControlId::detect_status_label, port), statuses[code]);
      EXPECT_EQ(class_text(code), classes[code]);
      EXPECT_EQ(fault_text(code), faults[code]);
      EXPECT_EQ(detect_status_text(code), statuses[code]);
    }
  }
  // These named texts must stay equal to entries 1 and 0 of the status table, or code comparing a
  // label with them would stop matching.
  EXPECT_EQ(kDetectSearching, statuses[1]);
  EXPECT_EQ(kDetectDisable, statuses[0]);
}

// Port 2 is filled with code 5 first, so that a later bad code has something to spoil. 8 is the
// first value beyond three bits and 255 the largest a uint8_t can hold.
TEST(CodeTables, DisplayMethodsTouchOnlyTheirPortAndIgnoreCodesAboveSeven) {
  ControlModel controls;
  const uint8_t port = 2, code = 5, big = 8, huge = 255;
  display_class(controls, port, code);
  display_fault(controls, port, code);
  display_detect_status(controls, port, code);
  EXPECT_EQ(controls.text(ControlId::class_label, 2), "Unused(5)");
  EXPECT_EQ(controls.text(ControlId::fault_label, 2), "Unused(5)");
  EXPECT_EQ(controls.text(ControlId::detect_status_label, 2), "Other Fault");
  for (int other : {0, 1, 3}) EXPECT_EQ(controls.text(ControlId::class_label, other), "");

  // An unchanged generation shows that a code above seven writes nothing at all, so the label
  // keeps the earlier text and is not blanked.
  const uint64_t before = controls.generation();
  display_class(controls, port, big);
  display_fault(controls, port, huge);
  display_detect_status(controls, port, big);
  EXPECT_EQ(controls.generation(), before);
  EXPECT_EQ(controls.text(ControlId::class_label, 2), "Unused(5)");
}

}  // namespace
}  // namespace qlm::test

namespace qlm::test {
namespace {

// class_label has elements 0 to 3, so 4 is the first one outside, and chip_id is a single control
// with element 0 only. The exception comes before any change, as the generation shows, and reading
// a bad element throws just as writing does.
TEST(ControlModel, AnElementOutsideTheArrayIsRefusedNotWrittenOutOfBounds) {
  ControlModel controls;
  const uint64_t before = controls.generation();
  EXPECT_THROW(controls.set_text(ControlId::class_label, 4, "x"), std::out_of_range);
  EXPECT_THROW(controls.set_text(ControlId::chip_id, 1, "x"), std::out_of_range);
  EXPECT_THROW(controls.set_checked(ControlId::port_fault, -1, 1), std::out_of_range);
  EXPECT_THROW((void)controls.text(ControlId::class_label, 7), std::out_of_range);
  EXPECT_EQ(controls.generation(), before);
}

}  // namespace
}  // namespace qlm::test
