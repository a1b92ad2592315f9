// SMBus word and block transfers at the SMBus target, as each bridge carries them.
#include "hid_fixture.h"
#include "hid_status.h"

namespace qlm::test {
namespace {

// The link calls take the 8-bit address and the emulated bus the 7-bit one, hence the shift.
constexpr int kTarget = kSmbusTarget >> 1;

class WordBlock : public EachBridge {
 protected:
  void SetUp() override {
    bus_.add_chip(kTarget);
    open();
  }
};

TEST_P(WordBlock, WordsGoLowByteFirstAndPostWriteStatusIsTheWrites) {
  EXPECT_EQ(link_->PostWriteStatus(), hid::kStatusNoWordWrite);
  // 0xBEEF is above the int16_t range, hence the cast. The chip stores bytes in arrival order, so
  // 0xEF at 0x20 and 0xBE at 0x21 prove low byte first.
  ASSERT_EQ(link_->SMBusWriteWord(0x20, static_cast<int16_t>(0xBEEF), kSmbusTarget), 0);
  EXPECT_EQ(link_->PostWriteStatus(), 0);
  EXPECT_EQ(bus_.register_value(kTarget, 0x20), 0xEF);
  EXPECT_EQ(bus_.register_value(kTarget, 0x21), 0xBE);

  bus_.set_register(kTarget, 0x30, 0x01);
  bus_.set_register(kTarget, 0x31, 0x80);
  int16_t word = 0;
  ASSERT_EQ(link_->SMBusReadWord(0x30, word, kSmbusTarget), 0);
  // 0x8001 is negative as an int16_t; without the cast back to unsigned the comparison would fail.
  EXPECT_EQ(static_cast<uint16_t>(word), 0x8001);

  // The failed write must replace the 0 kept from the earlier one.
  EXPECT_EQ(link_->SMBusWriteWord(0x20, 1, 0x0C << 1), hid::kStatusNack);  // no chip there
  EXPECT_EQ(link_->PostWriteStatus(), hid::kStatusNack);
  word = 77;
  // 0x100 is one past the last register.
  EXPECT_EQ(link_->SMBusReadWord(0x100, word, kSmbusTarget), hid::kStatusInvalid);
  EXPECT_EQ(word, 77);
}

TEST_P(WordBlock, BlocksCarryTheirCountAndComeBackWhole) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 0xFF};
  ASSERT_EQ(link_->SMBusWriteBlock(0x40, bytes, 4, kSmbusTarget), 0);
  // The chip sees a block as plain bytes: the count 4 lands in 0x40 and the data in 0x41 to 0x44.
  EXPECT_EQ(bus_.register_value(kTarget, 0x40), 4);
  EXPECT_EQ(bus_.register_value(kTarget, 0x44), 0xFF);

  std::vector<uint8_t> buffer(kBlockBufferSize, 0);
  int16_t length = 0;
  ASSERT_EQ(link_->SMBusReadBlock(0x40, buffer, length, kSmbusTarget), 0);
  ASSERT_EQ(length, 4);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 4), bytes);

  // A buffer too small for the block is replaced whole.
  std::vector<uint8_t> small(2, 0);
  ASSERT_EQ(link_->SMBusReadBlock(0x40, small, length, kSmbusTarget), 0);
  EXPECT_EQ(small.size(), kBlockBufferSize);
  EXPECT_EQ(small[3], 0xFF);
}

TEST_P(WordBlock, BlocksTheSmbusCannotCarryAreRefusedOrFailed) {
  // An SMBus block holds at most 32 bytes, so 33 is one too many. The next call claims 3 bytes but
  // supplies 2.
  EXPECT_EQ(link_->SMBusWriteBlock(0x40, std::vector<uint8_t>(33, 1), 33, kSmbusTarget), hid::kStatusInvalid);
  EXPECT_EQ(link_->SMBusWriteBlock(0x40, {1, 2}, 3, kSmbusTarget), hid::kStatusInvalid);
  EXPECT_EQ(bus_.transfers(), 0);

  bus_.set_register(kTarget, 0x50, 40);  // a count byte beyond the SMBus block size
  std::vector<uint8_t> buffer(kBlockBufferSize, 0);
  int16_t length = 9;
  EXPECT_EQ(link_->SMBusReadBlock(0x50, buffer, length, kSmbusTarget), hid::kStatusBadResponse);
  // The bad count must not reach the caller's length, and the failure gives exactly one diagnostic
  // notice.
  EXPECT_EQ(length, 9);
  EXPECT_EQ(notices_of(AdapterNotice::Kind::kDiagnostic), 1);
}

// Googletest instantiates by suite name, so WordBlock needs this although it derives from
// EachBridge.
INSTANTIATE_TEST_SUITE_P(Bridges, WordBlock, ::testing::Values(Bridge::kCp2112, Bridge::kMcp2221));

}  // namespace
}  // namespace qlm::test
