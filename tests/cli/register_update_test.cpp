// Read, write once, read back: what happens when a transfer fails part way.
#include <gtest/gtest.h>

#include "chip.h"
#include "fake_adapter.h"
#include "register_update.h"

namespace qlm::tool {
namespace {

// A register file whose writes land, except at the register bytes told to fail.
class RegisterFile : public test::FakeAdapter {
 public:
  // Register bytes whose writes are refused with status 7; the register then keeps its old value.
  std::set<int16_t> failing_writes;
  int16_t MiscCommand(int32_t code, int16_t address, int16_t reg, int16_t& data) override {
    if (code == kMiscByteWrite) {
      // Recorded before the refusal is decided, so a failed write still counts as an attempt in
      // writes().
      calls.push_back({"MiscCommand", code, address, reg, data});
      if (failing_writes.count(reg)) return 7;
      registers[reg] = data;
      return 0;
    }
    // Everything but a byte write goes to the base class, including reads, which it refuses for
    // `failing_registers`.
    return FakeAdapter::MiscCommand(code, address, reg, data);
  }
};

// The register bytes of the attempted writes in call order, refused ones included.
std::vector<int16_t> writes(const test::FakeAdapter& a) {
  std::vector<int16_t> bytes;
  for (const test::Call& c : a.calls_of("MiscCommand"))
    if (c.code == kMiscByteWrite) bytes.push_back(c.reg);
  return bytes;
}

TEST(RegisterUpdate, WritesEachOnceThenReadsEachBack) {
  RegisterFile chip;
  chip.registers = {{8, 0x04}, {17, 0x01}};
  std::vector<RegisterUpdate> updates{{8}, {17}};
  std::string error;
  ASSERT_TRUE(read_before(chip, 2, updates, error)) << error;
  EXPECT_EQ(updates[0].before, 0x04);
  updates[0].wanted = 0x06;
  updates[1].wanted = 0x0B;
  ASSERT_TRUE(write_and_read_back(chip, 2, updates, error)) << error;
  EXPECT_EQ(updates[0].after, 0x06);
  EXPECT_EQ(updates[1].after, 0x0B);
  // The first pair of reads is read_before, the second the read-back, each in the order of the
  // updates.
  EXPECT_EQ(chip.reads_at(2), (std::vector<int16_t>{8, 17, 8, 17}));
  EXPECT_EQ(writes(chip), (std::vector<int16_t>{8, 17}));
}

TEST(RegisterUpdate, AFailedWriteStopsTheWritesAfterIt) {
  RegisterFile chip;
  chip.failing_writes = {17};
  std::vector<RegisterUpdate> updates{{8, 0, 1}, {17, 0, 2}, {120, 0, 4}};
  std::string error;
  EXPECT_FALSE(write_and_read_back(chip, 10, updates, error));
  // Byte 17 is 2 * 8 + 1, hence register 2, port 2, as ports count from 1 in messages. Bus address
  // 10 is shown as 10 / 2 = 5.
  EXPECT_EQ(error, "cannot write register 2, port 2 (byte 17) at I2C address 5: status 7");
  EXPECT_EQ(writes(chip), (std::vector<int16_t>{8, 17}));
  // After a failed write nothing is read back, not even byte 8, whose write landed.
  EXPECT_EQ(chip.reads_at(10), std::vector<int16_t>{});
}

TEST(RegisterUpdate, AFailedReadFirstWritesNothing) {
  RegisterFile chip;
  chip.failing_registers = {24};
  std::vector<RegisterUpdate> updates{{8}, {24}};
  std::string error;
  EXPECT_FALSE(read_before(chip, 2, updates, error));
  EXPECT_EQ(error, "cannot read register 3, port 1 (byte 24) at I2C address 1: status 5");
  // Byte 8 was read without trouble, but one failed read is enough to hold back every write.
  EXPECT_EQ(writes(chip), std::vector<int16_t>{});
}

TEST(RegisterUpdate, KeptBitsLeaveOutTheSelfClearingAndTheUnwritable) {
  EXPECT_EQ(self_clearing_mask(kRegGlobalControl), 0x01);
  // 0xFF loses bits 7 and 6, which cannot be written, and bit 0, which clears itself: 0x3E is
  // left.
  EXPECT_EQ(kept_bits(kRegGlobalControl, 0xFF), 0x3E);
  EXPECT_EQ(kept_bits(kRegPortControl, 0xFF), 0x1E);
  EXPECT_EQ(kept_bits(kRegTest, 0xFF), 0x7E);
  // 0xCB is 1100 1011 in binary; dropping the top two bits gives 0x0B.
  EXPECT_EQ(kept_bits(kRegFunction, 0xCB), 0x0B);
}

}  // namespace
}  // namespace qlm::tool
