// The backend's transfer rules over a scripted transport: which addresses go
// out, when the slave address is set, what a failure leaves behind, and how an
// unplugged bridge is told from an absent chip.
#include <gtest/gtest.h>

#include <ostream>

#include "adapter_error.h"
#include "open_bridge_fixture.h"

namespace qlm {
namespace {

// Bus address 10 is 7-bit 5 with the R/W bit clear, and the fake keeps its registers under slave
// << 8 | register, which is why the test looks under 5 << 8.
TEST_F(OpenBridge, ByteTransfersUseTheSevenBitAddressAndReadZeroTo255) {
  ASSERT_EQ(write(10, 0x28, 0xC3), 0);
  EXPECT_EQ(state_->registers[5 << 8 | 0x28], 0xC3);
  state_->registers[5 << 8 | 0x29] = 0x1FF;  // a transport that hands back more than a byte
  // Starting at -1 catches a read that leaves data untouched as well as one that sign-extends the
  // byte 0xFF into an int16_t.
  int16_t data = -1;
  ASSERT_EQ(read(10, 0x29, data), 0);
  EXPECT_EQ(data, 0xFF);
}

struct AddressCase {
  int16_t address;
  bool sent;
  friend void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << "address value " << c.address << (c.sent ? ", sent" : ", refused");
  }
};

class Addresses : public OpenBridge, public ::testing::WithParamInterface<AddressCase> {};

// Each case tries one read and one write at the same address value, so an accepted value counts
// two transfers. A refused value must be stopped before the slave address is set, and the 0x55
// placed in data must survive.
TEST_P(Addresses, GeneralCallAndReservedAddressesAreRefusedUnsent) {
  int16_t data = 0x55;
  const int16_t r = read(GetParam().address, 0, data);
  const int16_t w = write(GetParam().address, 0, 0x11);
  if (GetParam().sent) {
    EXPECT_EQ(r, 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(state_->transfers, 2);
  } else {
    EXPECT_NE(r, 0);
    EXPECT_NE(w, 0);
    EXPECT_EQ(data, 0x55);
    EXPECT_EQ(state_->transfers, 0);
    EXPECT_TRUE(state_->slaves_set.empty());
  }
}

// The 7-bit address is the value shifted right by one. 0xEE gives 0x77, the highest accepted, and
// 0xF0 gives 0x78, already refused. 0 and 1 both give address 0, while 2 and 3 both give address
// 1.
INSTANTIATE_TEST_SUITE_P(
    BusAddressValues, Addresses,
    ::testing::Values(AddressCase{1, false},    // the keep-alive: general call
                      AddressCase{0, false}, AddressCase{0xF0, false},  // 0x78: reserved
                      AddressCase{-2, false},
                      AddressCase{2, true},     // 7-bit 1, the list's first entry
                      AddressCase{3, true},     // 7-bit 1 with the R/W bit set
                      AddressCase{62, true},    // 31, the list's last entry
                      AddressCase{0xEE, true}));  // 0x77

// Address 10 is a good one, so the register or the data alone causes each refusal. The values sit
// one step outside 0 to 255 on either side, and the zero count shows that they are checked before
// anything is sent.
TEST_F(OpenBridge, RegisterAndDataOutsideAByteAreRefused) {
  EXPECT_NE(write(10, 256, 1), 0);
  EXPECT_NE(write(10, -1, 1), 0);
  EXPECT_NE(write(10, 0, 256), 0);
  EXPECT_NE(write(10, 0, -1), 0);
  EXPECT_EQ(state_->transfers, 0);
}

// Reads and writes share one remembered slave address. The first three transfers go to 7-bit 5 and
// set it once, 12 sets 6, and the return to 10 has to set 5 again because only the latest address
// is remembered.
TEST_F(OpenBridge, TheSlaveAddressIsSetOnlyWhenItChanges) {
  int16_t data = 0;
  read(10, 0, data);
  read(10, 1, data);
  write(10, 2, 3);
  read(12, 0, data);
  read(10, 0, data);
  EXPECT_EQ(state_->slaves_set, (std::vector<int>{5, 6, 5}));
}

// A failed attempt to set the slave address must not be remembered as the current one. Otherwise
// the second read would skip the set and talk to whichever slave was selected before.
TEST_F(OpenBridge, AnAddressHeldByAKernelDriverGivesAStatus) {
  state_->slave_error = EBUSY;
  int16_t data = 9;
  EXPECT_EQ(read(10, 0, data), EBUSY);
  EXPECT_EQ(data, 9);
  state_->slave_error = 0;
  EXPECT_EQ(read(10, 0, data), 0);  // tried again, not taken as set
}

// The supply command comes with address 1, which a byte transfer would refuse, yet it returns
// success without touching the bus or the slave address.
TEST_F(OpenBridge, EepromSupplySucceedsUnsent) {
  int16_t data = 0;
  EXPECT_EQ(link_->MiscCommand(kMiscEepromSupply, 1, 0, data), 0);
  EXPECT_EQ(state_->transfers, 0);
  EXPECT_TRUE(state_->slaves_set.empty());
}

// The parameter is the errno that the scripted transport gives for its transfers.
class FailedTransfer : public OpenBridge, public ::testing::WithParamInterface<int> {};

// Bus 3 is still in the tree and the node still answers its function query, so even ENODEV counts
// as a failed transfer and not as a lost bridge. Byte and word reads both keep the caller's old
// value.
TEST_P(FailedTransfer, OfAPresentBridgeIsAStatusThatLeavesTheDataAlone) {
  state_->transfer_error = GetParam();
  int16_t data = 0x1234;
  EXPECT_NE(read(10, 0, data), 0);
  EXPECT_EQ(data, 0x1234);
  EXPECT_NE(write(10, 0, 1), 0);
  int16_t word = 77;
  EXPECT_NE(link_->SMBusReadWord(0, word, kSmbusTarget), 0);
  EXPECT_EQ(word, 77);
  state_->transfer_error = 0;
  // The clock is the fixture's own, so the wait passes without sleeping. In the ETIMEDOUT case the
  // read below depends on this step.
  now_ms_ += 1000;  // a timed-out bus is tried again once a second
  EXPECT_EQ(read(10, 0, data), 0);
}

INSTANTIATE_TEST_SUITE_P(Errnos, FailedTransfer,
                         ::testing::Values(ENXIO, EREMOTEIO, ETIMEDOUT, EIO, EAGAIN, ENODEV));

// The errno is the same ENODEV that gives a plain status while the bus is listed; taking bus 3 out
// of the tree is what turns it into an exception.
TEST_F(OpenBridge, AnUnpluggedBridgeRaisesUntilClosed) {
  tree_.remove_bus(3);
  state_->transfer_error = ENODEV;
  int16_t data = 0;
  try {
    read(10, 0, data);
    FAIL() << "no error raised";
  } catch (const AdapterError& e) {
    EXPECT_NE(std::string(e.what()).find("i2c-3 is gone"), std::string::npos) << e.what();
  }
  // The loss is remembered: the transport would work again from here, yet the calls go on
  // throwing. That includes the write to address 1, otherwise refused with a status, and
  // PostWriteStatus, which otherwise just reports a result.
  state_->transfer_error = 0;
  EXPECT_THROW(read(10, 0, data), AdapterError);
  EXPECT_THROW(write(1, 0, 0), AdapterError);
  EXPECT_THROW(link_->PostWriteStatus(), AdapterError);
  int16_t word = 0;
  EXPECT_THROW(link_->SMBusReadWord(0, word, kSmbusTarget), AdapterError);
  link_->CloseDevices();
  EXPECT_NE(read(10, 0, data), 0);  // closed: a status again, nothing raised
}

// The bus stays in the tree here, so ESHUTDOWN alone is enough to raise, with no second sign that
// the bridge has gone.
TEST_F(OpenBridge, ShutdownFromTheNodeMeansGoneAtOnce) {
  state_->transfer_error = ESHUTDOWN;
  int16_t data = 0;
  EXPECT_THROW(read(10, 0, data), AdapterError);
}

// ENXIO by itself means that no chip answered and gives a status. The function query failing with
// ENODEV is what makes the same transfer error count as a lost bridge.
TEST_F(OpenBridge, ANodeThatStopsAnsweringItsFunctionQueryIsGone) {
  state_->transfer_error = ENXIO;
  state_->funcs_error = ENODEV;
  int16_t data = 0;
  EXPECT_THROW(read(10, 0, data), AdapterError);
}

// PostWriteStatus gives the outcome of the latest word write and is non-zero until one has
// succeeded. The failed write at the end must replace the earlier success.
TEST_F(OpenBridge, WordWritesReportThroughPostWriteStatus) {
  EXPECT_NE(link_->PostWriteStatus(), 0) << "no word written yet";
  // 0x8001 has its top bit set and is negative as an int16_t, so it shows that the sign does not
  // disturb the 16 bits in either direction.
  ASSERT_EQ(link_->SMBusWriteWord(4, static_cast<int16_t>(0x8001), kSmbusTarget), 0);
  EXPECT_EQ(state_->registers[0x0B << 8 | 4], 0x8001);
  EXPECT_EQ(link_->PostWriteStatus(), 0);
  int16_t word = 0;
  ASSERT_EQ(link_->SMBusReadWord(4, word, kSmbusTarget), 0);
  EXPECT_EQ(word, static_cast<int16_t>(0x8001));
  state_->transfer_error = EREMOTEIO;
  EXPECT_NE(link_->SMBusWriteWord(4, 1, kSmbusTarget), 0);
  EXPECT_NE(link_->PostWriteStatus(), 0);
}

TEST_F(OpenBridge, BlocksGoThroughTheCallerBuffer) {
  std::vector<uint8_t> buffer(kBlockBufferSize, 0);
  // The length argument decides how much is sent, not the size of the vector: four bytes with
  // length 3 leave the 9 behind.
  ASSERT_EQ(link_->SMBusWriteBlock(7, {1, 2, 3, 9}, 3, kSmbusTarget), 0);
  EXPECT_EQ(state_->block, (std::vector<uint8_t>{1, 2, 3}));
  int16_t length = 0;
  ASSERT_EQ(link_->SMBusReadBlock(7, buffer, length, kSmbusTarget), 0);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(buffer[2], 3);
  EXPECT_NE(link_->SMBusWriteBlock(7, {1, 2}, 3, kSmbusTarget), 0) << "length past the bytes";
  // There are 40 bytes to take from, so 33 is refused for being one more than the 32 an SMBus
  // block can hold.
  EXPECT_NE(link_->SMBusWriteBlock(7, std::vector<uint8_t>(40), 33, kSmbusTarget), 0);
}

// The bridge is closed and opened again around the change, so that it is opened with byte data as
// its only function. Word and block calls must then fail before a transfer is tried.
TEST_F(OpenBridge, FunctionsTheAdapterLacksGiveAStatusUnsent) {
  link_->CloseDevices();
  state_->funcs = I2C_FUNC_SMBUS_BYTE_DATA;
  ASSERT_EQ(link_->OpenDeviceByName(kBridge), 0);
  int16_t word = 5;
  std::vector<uint8_t> buffer(kBlockBufferSize);
  int16_t length = 0;
  EXPECT_NE(link_->SMBusWriteWord(0, 1, kSmbusTarget), 0);
  EXPECT_NE(link_->SMBusReadWord(0, word, kSmbusTarget), 0);
  EXPECT_NE(link_->SMBusReadBlock(0, buffer, length, kSmbusTarget), 0);
  EXPECT_NE(link_->SMBusWriteBlock(0, {1}, 1, kSmbusTarget), 0);
  EXPECT_EQ(word, 5);
  EXPECT_EQ(state_->transfers, 0);
}

// This link is never opened, so closing it has nothing to release, and transfers must return a
// status instead of throwing.
TEST(ClosedBridge, TransfersGiveAStatusAndCloseIsHarmless) {
  auto link = make_linux_i2c_adapter(LinuxI2cSettings{});
  link->CloseDevices();
  int16_t data = 3;
  EXPECT_NE(link->MiscCommand(kMiscByteRead, 10, 0, data), 0);
  EXPECT_EQ(data, 3);
  int16_t word = 0;
  EXPECT_NE(link->SMBusReadWord(0, word, kSmbusTarget), 0);
}

}  // namespace
}  // namespace qlm
