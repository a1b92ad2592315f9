// `set` against a chip of the test's making: bits that do not stick, a reset
// bit that stays set, and bits that no field writes.
#include <gtest/gtest.h>

#include <map>

#include "chip.h"
#include "command_run.h"

namespace qlm::tool {
namespace {

using Writes = std::vector<std::pair<int16_t, int16_t>>;

// Register 3 of port 4, which no case sets: port_disable there tells whether
// the chip was reset.
constexpr int16_t kWitness = 27;

// A register file whose writes land, except for the bits it holds (by
// register byte); a write of the reset bit puts the control registers back to
// their reset values, and the bit reads 0 again unless it is held.
class Chip : public test::FakeAdapter {
 public:
  std::map<int16_t, int> held_bits;
  int resets = 0;

  int16_t MiscCommand(int32_t code, int16_t address, int16_t reg, int16_t& data) override {
    if (code != kMiscByteWrite) return FakeAdapter::MiscCommand(code, address, reg, data);
    calls.push_back({"MiscCommand", code, address, reg, data});
    const int held = held_bits.count(reg) ? held_bits[reg] : 0;
    registers[reg] = static_cast<int16_t>((registers[reg] & held) | (data & ~held & 0xFF));
    if (reg == register_byte(kRegGlobalControl) && (data & 0x01)) {
      ++resets;
      registers[kWitness] = 0;
      registers[reg] = static_cast<int16_t>(registers[reg] & (held | 0xFE));
    }
    return 0;
  }
  Writes writes() const {
    Writes w;
    for (const test::Call& c : calls_of("MiscCommand"))
      if (c.code == kMiscByteWrite) w.push_back({c.reg, c.data});
    return w;
  }
};

struct SetCase {
  const char* name;
  std::map<int16_t, int16_t> registers;  // what the chip holds before
  std::map<int16_t, int> held;           // bits of it no write changes
  std::vector<std::string> fields;
  Writes writes;
  int status;
  std::string out, err;
  int resets = 0;
};

TEST(SetCommand, ReportsWhatTheChipHoldsAndWritesOnlyTheFieldsBits) {
  const std::vector<SetCase> cases{
      {"a bit that sticks", {}, {}, {"port2.port_disable=1"}, {{25, 0x10}}, 0,
       "port2.port_disable=1\n", ""},
      {"a bit that does not stick", {}, {{25, 0x10}}, {"port2.port_disable=1"}, {{25, 0x10}}, 1,
       "port2.port_disable=0, asked 1\n", "qlm6610: 1 of 1 fields read back other than asked\n"},
      {"one of two fields of a register does not stick", {}, {{25, 0x08}},
       {"port2.port_disable=1", "port2.a_to_d_start=1"}, {{25, 0x18}}, 1,
       "port2.port_disable=1\nport2.a_to_d_start=0, asked 1\n",
       "qlm6610: 1 of 2 fields read back other than asked\n"},
      {"a reset bit still 1 after writing 0", {{8, 0x01}}, {{8, 0x01}},
       {"global.software_reset=0"}, {{8, 0x00}}, 1, "global.software_reset=1, asked 0\n",
       "qlm6610: 1 of 1 fields read back other than asked\n"},
      {"a reset that the chip acts on", {}, {}, {"global.software_reset=1"}, {{8, 0x01}}, 0,
       "global.software_reset=0 (clears itself: the chip has acted on 1)\n", "", 1},
      // Register 1 reading 0xC0 in bits no field has: the write carries the
      // field and the other fields as held, never those bits, and they take
      // no part in what is compared.
      {"bits no field writes", {{8, 0xC0}}, {{8, 0xC0}}, {"global.all_ports_disable=1"},
       {{8, 0x02}}, 0, "global.all_ports_disable=1\n", ""},
      {"bits no field writes, beside another field", {{8, 0xC8}}, {{8, 0xC0}},
       {"global.all_ports_disable=1"}, {{8, 0x0A}}, 0, "global.all_ports_disable=1\n", ""},
      {"bits no field writes in register 3", {{25, 0xE1}}, {{25, 0xE1}}, {"port2.port_disable=1"},
       {{25, 0x10}}, 0, "port2.port_disable=1\n", ""},
      // A reset bit that reads 1 is never written back: that would reset
      // the chip again.
      {"clearing the reset bit does not reset the chip", {{8, 0x05}}, {{8, 0x01}},
       {"global.software_reset=0"}, {{8, 0x04}}, 1, "global.software_reset=1, asked 0\n",
       "qlm6610: 1 of 1 fields read back other than asked\n"},
      {"clearing the reset bit on a chip that lets it go", {{8, 0x05}}, {},
       {"global.software_reset=0"}, {{8, 0x04}}, 0, "global.software_reset=0\n", ""},
      {"another field beside a reset bit that reads 1", {{8, 0x01}}, {},
       {"global.all_ports_disable=1"}, {{8, 0x02}}, 0, "global.all_ports_disable=1\n", ""},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.name);
    Chip chip;
    chip.registers = c.registers;
    chip.registers[0] = 0x06;  // chip id 2, revision 1
    chip.registers[kWitness] = 0x10;
    chip.held_bits = c.held;
    std::vector<std::string> args{"set"};
    args.insert(args.end(), c.fields.begin(), c.fields.end());
    const test_run::Outcome run = test_run::run_command(chip, args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(chip.writes(), c.writes);
    EXPECT_EQ(chip.resets, c.resets);
    EXPECT_EQ(chip.registers[kWitness], c.resets ? 0 : 0x10) << "a reset puts it back to 0";
  }
}

}  // namespace
}  // namespace qlm::tool
