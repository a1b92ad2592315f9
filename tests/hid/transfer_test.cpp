// Byte transfers on each bridge: what reaches the chip, what is refused
// before any report goes out, and the status each bus fault gives.
#include "hid_fixture.h"
#include "hid_status.h"

namespace qlm::test {
namespace {

using emu::BusOutcome;

// The write is checked on the chip behind the bridge and the read starts from a preset register,
// so neither direction relies on the other being right.
TEST_P(EachBridge, WritesLandInTheChipAndReadsReturnItsBytes) {
  open();
  ASSERT_EQ(write(0x10, 0xA5), 0);
  EXPECT_EQ(bus_.register_value(kChip, 0x10), 0xA5);
  bus_.set_register(kChip, 0x11, 0xFE);
  // The start value -1 is no byte, so a call that returns 0 without storing anything fails below.
  // 0xFE would come back as -2 if it were sign-extended.
  int16_t data = -1;
  ASSERT_EQ(read(0x11, data), 0);
  EXPECT_EQ(data, 0xFE);  // 0 to 255, no sign
}

TEST_P(EachBridge, EepromSupplySucceedsWithoutAReport) {
  open();
  // outputs() counts since the model was built, so the test compares with a baseline taken after
  // open(), not with 0.
  const int before = model_->outputs();
  int16_t data = 0;
  EXPECT_EQ(link_->MiscCommand(kMiscEepromSupply, 1, 0, data), 0);
  EXPECT_EQ(model_->outputs(), before);
}

// One MiscCommand call, its fields in argument order. Googletest finds PrintTo through the
// argument's namespace and uses it to name the row in a failure.
struct Refused {
  int32_t code;
  int16_t address, reg, data;
  friend void PrintTo(const Refused& r, std::ostream* os) {
    *os << "code " << r.code << " address " << r.address << " register " << r.reg << " data " << r.data;
  }
};

// EachBridge is parameterised by a bare Bridge, so pairing a bridge with a row needs a fixture of
// its own. The bridge half goes to the base class, the row is read in the test.
class RefusedCall : public BridgeTest, public ::testing::TestWithParam<std::tuple<Bridge, Refused>> {
 protected:
  RefusedCall() : BridgeTest(std::get<0>(GetParam())) {}
};

TEST_P(RefusedCall, IsInvalidAndSendsNothing) {
  open();
  const Refused r = std::get<1>(GetParam());
  const int before = model_->outputs();
  // MiscCommand takes the data by reference. Passing a copy lets the check below show that a
  // refused call leaves it alone.
  int16_t data = r.data;
  EXPECT_EQ(link_->MiscCommand(r.code, r.address, r.reg, data), hid::kStatusInvalid);
  EXPECT_EQ(data, r.data);
  EXPECT_EQ(model_->outputs(), before);
  // This count is absolute, so it also requires that open() makes no bus transfer.
  EXPECT_EQ(bus_.transfers(), 0);
}

// Two bridges times eight rows give 16 tests. Addresses are in 8-bit form, so 1 shifts down to
// 7-bit address 0 and 0xF0 to 0x78. The values 256 and -1 lie just outside a byte, and the last
// row differs from a valid call in its code alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCall,
    ::testing::Combine(::testing::Values(Bridge::kCp2112, Bridge::kMcp2221),
                       ::testing::Values(Refused{kMiscByteRead, 1, 0, 7},      // the tick's keep-alive: general call
                                         Refused{kMiscByteRead, 0, 0, 7},      // general call
                                         Refused{kMiscByteWrite, 0xF0, 0, 7},  // 0x78: reserved
                                         Refused{kMiscByteRead, -2, 0, 7},
                                         Refused{kMiscByteRead, kChipAddress, 256, 7},
                                         Refused{kMiscByteWrite, kChipAddress, 0, 256},
                                         Refused{kMiscByteWrite, kChipAddress, 0, -1},
                                         Refused{3, kChipAddress, 0, 7})));

// One bus fault with the status expected from each bridge, since the two chips do not report every
// fault alike.
struct FaultCase {
  BusOutcome fault;
  int16_t cp2112_status;
  int16_t mcp2221_status;
  friend void PrintTo(const FaultCase& c, std::ostream* os) {
    // The enum value is the index, so this order must follow BusOutcome: kBusTimeout is 2 and
    // prints "bus timeout". A new outcome needs its name at the same position.
    const char* names[] = {"done", "NACK", "bus timeout", "arbitration lost", "never completes"};
    *os << names[static_cast<int>(c.fault)];
  }
};

class BusFault : public BridgeTest, public ::testing::TestWithParam<std::tuple<Bridge, FaultCase>> {
 protected:
  BusFault() : BridgeTest(std::get<0>(GetParam())) { clock_.step = std::chrono::milliseconds(1); }
  int16_t expected() const {
    const FaultCase& c = std::get<1>(GetParam());
    return kind_ == Bridge::kCp2112 ? c.cp2112_status : c.mcp2221_status;
  }
};

TEST_P(BusFault, GivesItsOwnStatusLeavesTheDataAndTheBridgeStaysUsable) {
  open();
  bus_.set_fault(std::get<1>(GetParam()).fault, kChip);
  // 0x1234 is no byte value, so any byte stored by the failed read would show.
  int16_t data = 0x1234;
  EXPECT_EQ(read(0x11, data), expected());
  EXPECT_EQ(data, 0x1234);
  clock_.now += std::chrono::seconds(2);  // past the stuck-bus pause, if any
  EXPECT_EQ(write(0x10, 0x42), expected());

  // kDone removes the fault entry for this chip. The clock moves on once more so that no pause
  // left by the failed write can hold off the next read.
  bus_.set_fault(BusOutcome::kDone, kChip);
  clock_.now += std::chrono::seconds(2);
  bus_.set_register(kChip, 0x11, 0x99);
  EXPECT_EQ(read(0x11, data), 0);
  EXPECT_EQ(data, 0x99);
  EXPECT_EQ(write(0x10, 0x42), 0);
  // A faulted transfer never reaches the chip's registers, so 0x42 can only come from the write
  // just above.
  EXPECT_EQ(bus_.register_value(kChip, 0x10), 0x42);
}

// The MCP2221 reports no lost arbitration of its own: it ends the transfer
// as a timeout.
INSTANTIATE_TEST_SUITE_P(
    Cases, BusFault,
    ::testing::Combine(::testing::Values(Bridge::kCp2112, Bridge::kMcp2221),
                       ::testing::Values(FaultCase{BusOutcome::kNack, hid::kStatusNack, hid::kStatusNack},
                                         FaultCase{BusOutcome::kBusTimeout, hid::kStatusBusTimeout,
                                                   hid::kStatusBusTimeout},
                                         FaultCase{BusOutcome::kArbitrationLost, hid::kStatusArbitrationLost,
                                                   hid::kStatusBusTimeout},
                                         FaultCase{BusOutcome::kNeverCompletes, hid::kStatusNeverCompleted,
                                                   hid::kStatusNeverCompleted})));

TEST_P(EachBridge, AnAbsentChipIsANackAndTheNextReadGoesOutAtOnce) {
  open();
  int16_t data = 7;
  // The shift gives the 8-bit form, 0x0C. No chip answers at 7-bit address 0x06, so the bus model
  // reports a NACK.
  EXPECT_EQ(read(0, data, 0x06 << 1), hid::kStatusNack);
  EXPECT_EQ(data, 7);
  bus_.set_register(kChip, 0, 0x3C);
  // The clock is not moved between the two reads, unlike in the fault test: a NACK must not start
  // a pause.
  EXPECT_EQ(read(0, data), 0);
  EXPECT_EQ(data, 0x3C);
  EXPECT_TRUE(notices_.empty()) << notices_.front().text;
}

INSTANTIATE_TEST_SUITE_P(Bridges, EachBridge, ::testing::Values(Bridge::kCp2112, Bridge::kMcp2221));

}  // namespace
}  // namespace qlm::test
