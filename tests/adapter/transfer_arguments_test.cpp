// The argument checks both hardware backends make before anything is sent:
// the edges of the address range, the register and data bytes, the block.
#include "transfer_arguments.h"

#include <gtest/gtest.h>

namespace qlm::test {
namespace {

// Pins the argument checks at the edges of their ranges. seven_bit_address gives the address, or
// nullopt where there is no usable one, and its cases run as a parameterised suite with one test
// per row. check_byte_transfer and check_block_write are called directly and answer 0 or
// kInvalidArgument.
struct AddressCase {
  int16_t bus_address;
  std::optional<uint8_t> seven_bit;
};

class SevenBitAddress : public ::testing::TestWithParam<AddressCase> {};

// The lowest bit is dropped, so 2 and 3 both give address 1, and 238 and 239 both give 0x77.
TEST_P(SevenBitAddress, IsTheValueShiftedOrNothing) {
  EXPECT_EQ(seven_bit_address(GetParam().bus_address), GetParam().seven_bit)
      << "bus address value " << GetParam().bus_address;
}

// A negative value has to be refused and not just shifted: -2 shifted is -1, which would become
// 0xFF as a uint8_t.
INSTANTIATE_TEST_SUITE_P(
    Edges, SevenBitAddress,
    ::testing::Values(AddressCase{0, std::nullopt},  // the general call
                      AddressCase{1, std::nullopt},  // the keep-alive's value: still address 0
                      AddressCase{2, 1}, AddressCase{3, 1}, AddressCase{0x77 << 1, 0x77},
                      AddressCase{(0x77 << 1) + 1, 0x77},
                      AddressCase{0x78 << 1, std::nullopt},  // reserved from 0x78 on
                      AddressCase{-2, std::nullopt}));

TEST(TransferArguments, ByteTransfersTakeRegisterAndDataBytesOnly) {
  EXPECT_EQ(check_byte_transfer(kMiscByteRead, 0, -1), 0) << "a read's data is an output";
  EXPECT_EQ(check_byte_transfer(kMiscByteRead, 0xFF, 0), 0);
  EXPECT_EQ(check_byte_transfer(kMiscByteRead, 0x100, 0), kInvalidArgument);
  EXPECT_EQ(check_byte_transfer(kMiscByteRead, -1, 0), kInvalidArgument);
  // A write's data is sent, so unlike a read's it must fit a byte.
  EXPECT_EQ(check_byte_transfer(kMiscByteWrite, 3, 0xFF), 0);
  EXPECT_EQ(check_byte_transfer(kMiscByteWrite, 3, 0x100), kInvalidArgument);
  EXPECT_EQ(check_byte_transfer(kMiscByteWrite, 3, -1), kInvalidArgument);
  EXPECT_EQ(check_byte_transfer(kMiscEepromSupply, 0, 0), kInvalidArgument) << "not a transfer";
  EXPECT_EQ(check_byte_transfer(7, 0, 0), kInvalidArgument);
}

TEST(TransferArguments, BlocksHoldAtMostTheSmbusLimitAndWhatTheBufferHas) {
  EXPECT_EQ(check_block_write(0x10, 0, 0), 0);
  EXPECT_EQ(check_block_write(0x10, 32, 32), 0);
  // The buffer holds 40, so only the limit of 32 can refuse this one; the next case is within the
  // limit but exceeds its buffer.
  EXPECT_EQ(check_block_write(0x10, 33, 40), kInvalidArgument);
  EXPECT_EQ(check_block_write(0x10, 5, 4), kInvalidArgument) << "longer than its buffer";
  EXPECT_EQ(check_block_write(0x10, -1, 4), kInvalidArgument);
  EXPECT_EQ(check_block_write(0x100, 1, 4), kInvalidArgument);
}

}  // namespace
}  // namespace qlm::test
