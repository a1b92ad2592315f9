// A bus that times out costs one timeout per second, not one per transfer;
// the user hears when it stops and when it starts responding again.
#include "hid_fixture.h"
#include "hid_status.h"

namespace qlm::test {
namespace {

using emu::BusOutcome;
using Kind = AdapterNotice::Kind;

// One panel tick: the keep-alive at bus address value 1, then the read
// cycle's 51 byte reads.
void tick(AdapterControl& link) {
  int16_t data = 0;
  // The keep-alive goes to another address than the chip's, so it is one more call on top of the
  // 51 reads.
  link.MiscCommand(kMiscByteRead, 1, 0, data);
  for (int i = 0; i < 51; ++i) link.MiscCommand(kMiscByteRead, kChipAddress, static_cast<int16_t>(i), data);
}

// A way to get stuck, with the status each transfer must then return. The fault lies either on the
// bus or in the bridge, and the other side stays normal.
struct StuckCase {
  BusOutcome bus_fault;
  emu::BridgeFault bridge_fault;
  int16_t status;
  friend void PrintTo(const StuckCase& c, std::ostream* os) {
    *os << (c.bus_fault == BusOutcome::kBusTimeout       ? "bus timeout"
            : c.bus_fault == BusOutcome::kNeverCompletes ? "never completes"
                                                         : "bridge silent");
  }
};

class StuckBus : public BridgeTest, public ::testing::TestWithParam<std::tuple<Bridge, StuckCase>> {
 protected:
  // Each reading of the clock moves it by 1 ms, so the backend's time budgets run out without the
  // test having to wait.
  StuckBus() : BridgeTest(std::get<0>(GetParam())) { clock_.step = std::chrono::milliseconds(1); }
  void stick() {
    const StuckCase& c = std::get<1>(GetParam());
    bus_.set_fault(c.bus_fault);
    model_->set_fault(c.bridge_fault);
  }
  void unstick() {
    bus_.set_fault(BusOutcome::kDone);
    model_->set_fault(emu::BridgeFault::kNone);
  }
};

TEST_P(StuckBus, OneTransferASecondGoesOutUntilOneSucceeds) {
  open();
  stick();
  const int16_t status = std::get<1>(GetParam()).status;
  for (int t = 0; t < 5; ++t) {
    // Reports sent to the model are counted, because the status is the same whether a read went
    // out or was refused at once.
    const int before = model_->outputs();
    int16_t data = 0x77;
    EXPECT_EQ(link_->MiscCommand(kMiscByteRead, kChipAddress, 0, data), status) << "tick " << t;
    EXPECT_EQ(data, 0x77);
    const int first = model_->outputs();
    EXPECT_GT(first, before) << "the tick's first read goes out as the probe";
    for (int i = 1; i < 51; ++i) {
      EXPECT_EQ(link_->MiscCommand(kMiscByteRead, kChipAddress, static_cast<int16_t>(i), data), status);
      EXPECT_EQ(data, 0x77);
    }
    EXPECT_EQ(model_->outputs(), first) << "tick " << t << ": the other reads fail without a report";
    // A full second has to pass before the next probe, so each of the five rounds begins with one.
    clock_.now += std::chrono::seconds(1);
  }
  EXPECT_EQ(notices_of(Kind::kBusNotResponding), 1);
  EXPECT_EQ(notices_of(Kind::kBusResponding), 0);
  const AdapterNotice* stuck = first_of(Kind::kBusNotResponding);
  ASSERT_NE(stuck, nullptr);
  EXPECT_EQ(stuck->text, "I2C bus not responding");
  EXPECT_EQ(stuck->detail, bridge_label(kind_) + " SN01 on emu:" + bridge_label(kind_));

  unstick();
  bus_.set_register(kChip, 3, 0x33);
  int16_t data = 0;
  // The loop ended by moving the clock a second on, so this read is due as a probe. Its success
  // lifts the limit for the reads that follow.
  EXPECT_EQ(link_->MiscCommand(kMiscByteRead, kChipAddress, 3, data), 0);
  EXPECT_EQ(data, 0x33);
  EXPECT_EQ(notices_of(Kind::kBusResponding), 1);
  EXPECT_EQ(notices_.back().text, "I2C bus responding again");
  const int before = model_->outputs();
  tick(*link_);
  // More than 50 new reports means at least 51, which the tick's 51 byte reads reach only if they
  // go out again and are not held back.
  EXPECT_GT(model_->outputs(), before + 50);
}

// The test does not move the clock on by a second after the failed read, so the last read can
// succeed only because reopening dropped the wait for the next probe.
TEST_P(StuckBus, ReopeningStartsAfresh) {
  open();
  stick();
  int16_t data = 0;
  link_->MiscCommand(kMiscByteRead, kChipAddress, 0, data);
  unstick();
  const std::string names = listed(*link_);
  ASSERT_EQ(link_->OpenDeviceByName(names), 0);
  EXPECT_EQ(link_->MiscCommand(kMiscByteRead, kChipAddress, 0, data), 0);
}

// Two bridges times three ways to get stuck make six runs of each test.
INSTANTIATE_TEST_SUITE_P(
    Cases, StuckBus,
    ::testing::Combine(
        ::testing::Values(Bridge::kCp2112, Bridge::kMcp2221),
        ::testing::Values(StuckCase{BusOutcome::kBusTimeout, emu::BridgeFault::kNone, hid::kStatusBusTimeout},
                          StuckCase{BusOutcome::kNeverCompletes, emu::BridgeFault::kNone,
                                    hid::kStatusNeverCompleted},
                          StuckCase{BusOutcome::kDone, emu::BridgeFault::kNoAnswer, hid::kStatusNoAnswer})));

}  // namespace
}  // namespace qlm::test
