// The chip table: register bytes, field layout, writable bits, names.
#include <gtest/gtest.h>

#include <set>

#include "chip.h"
#include "register_write.h"

namespace qlm::test {
namespace {

// Checks the static chip table and the helpers built on it, with no adapter involved. The layout
// and writable masks are tested per register, then names are resolved to fields and register
// bytes, and finally text is parsed to values and values are placed into a byte. Later steps
// depend on the earlier ones: a field's mask must be its own for a write to leave its neighbours
// alone.
TEST(ChipTable, FieldsOfARegisterDoNotOverlapAndStayInTheByte) {
  for (int number : {0, 1, 2, 3, 4, 5, 15}) {
    uint8_t seen = 0;
    for (const FieldInfo& f : register_fields(number)) {
      EXPECT_LE(f.shift + f.width, 8) << f.name;
      // seen gathers the masks of the fields already visited, so a shared bit shows up at the
      // second field that claims it.
      EXPECT_EQ(seen & f.mask(), 0) << "register " << number << " field " << f.name;
      seen |= f.mask();
    }
    EXPECT_NE(seen, 0) << number;
  }
  EXPECT_TRUE(register_fields(kRegVoltageLow).empty());
}

TEST(ChipTable, OnlyTheFourControlRegistersHaveWritableBits) {
  for (int number = 0; number < 16; ++number) {
    const bool control = number == 1 || number == 2 || number == 3 || number == 15;
    EXPECT_EQ(writable_mask(number) != 0, control) << number;
  }
  // Passing 0xFF leaves exactly the writable bits: for the test register 0x7E, which drops bits 0
  // and 7.
  EXPECT_EQ(writable_bits(kRegGlobalControl, 0xFF), 0x3F);
  EXPECT_EQ(writable_bits(kRegTest, 0xFF), 0x7E);
  EXPECT_EQ(writable_bits(kRegPortControl, 0xFF), 0x1E);
}

TEST(ChipTable, ScriptingNamesAreUniqueAndFoundAgain) {
  std::set<std::string> names;
  for (const FieldRef& r : all_field_refs()) {
    const std::string name = r.name();
    EXPECT_TRUE(names.insert(name).second) << name;
    const auto found = find_field(name);
    // Stops the test here on a miss, since the next lines dereference the optional.
    ASSERT_TRUE(found) << name;
    EXPECT_EQ(found->field, r.field);
    EXPECT_EQ(found->port, r.port);
  }
  struct Case {
    const char* name;
    int register_byte;
  };
  // A register byte is eight times the register number plus the zero-based port:
  // port2.port_disable is 3 * 8 + 1 = 25, port4.function is 2 * 8 + 3 = 19. Chip-wide fields sit
  // at offset 0, as in 15 * 8 = 120.
  for (const Case& c : {Case{"port2.port_disable", 25}, Case{"global.software_reset", 8},
                        Case{"port4.function", 19}, Case{"port3.port_fault", 0},
                        Case{"chip.chip_id", 0}, Case{"global.tsd_test", 120}}) {
    const auto f = find_field(c.name);
    ASSERT_TRUE(f) << c.name;
    EXPECT_EQ(f->register_byte(), c.register_byte) << c.name;
  }
  for (const char* bad : {"", "port5.function", "port0.function", "global.function", "port1.nothing"})
    EXPECT_FALSE(find_field(bad)) << bad;
}

TEST(ChipTable, FieldValuesParseByNumberOrFunctionText) {
  const FieldInfo& function = field_info(FieldId::function);
  EXPECT_EQ(parse_field_value(function, "11"), 11);
  EXPECT_EQ(parse_field_value(function, "Current"), 11);
  EXPECT_EQ(parse_field_value(function, "Voltage"), 3);   // its entry ends in a blank
  EXPECT_EQ(parse_field_value(function, "Voltage "), 3);
  // The function field is four bits wide, so 15 is the largest value; 16 is refused in decimal
  // and, below, as 0x10.
  EXPECT_FALSE(parse_field_value(function, "16"));
  EXPECT_FALSE(parse_field_value(function, "-1"));
  EXPECT_EQ(parse_field_value(function, "0x0b"), 11);  // hex, as --address takes it
  EXPECT_EQ(parse_field_value(function, "0XF"), 15);
  EXPECT_FALSE(parse_field_value(function, "0x10"));
  EXPECT_FALSE(parse_field_value(function, "0x"));
  EXPECT_FALSE(parse_field_value(function, "0x-1"));
  const FieldInfo& bit = field_info(FieldId::port_disable);
  EXPECT_EQ(parse_field_value(bit, "1"), 1);
  EXPECT_FALSE(parse_field_value(bit, "2"));
  EXPECT_FALSE(parse_field_value(bit, "yes"));
  EXPECT_FALSE(parse_field_value(bit, ""));
}

TEST(ChipTable, WithFieldChangesOnlyThatField) {
  const FieldInfo& function = field_info(FieldId::function);
  // The field fills the low four bits: 0x30 keeps its upper half and takes 11 as 0xB, giving 0x3B,
  // and writing 0 restores 0x30.
  EXPECT_EQ(with_field(0x30, function, 11), 0x3B);
  EXPECT_EQ(with_field(0x3B, function, 0), 0x30);
  EXPECT_EQ(with_field(0x00, field_info(FieldId::disconnect_disable), 1), 0x10);
}

}  // namespace
}  // namespace qlm::test
