// A bus whose transfers time out: the backend stops sending after the first
// timeout and sends one probe a second, so that a read cycle costs at most one
// kernel timeout instead of 51.
#include <gtest/gtest.h>

#include <cerrno>

#include "open_bridge_fixture.h"

namespace qlm {
namespace {

using Kind = AdapterNotice::Kind;

constexpr int16_t kChip = 10;  // bus address value of 7-bit address 5
constexpr int kReadsPerCycle = 51;

class StuckBus : public OpenBridge {
 protected:
  // One timer tick with auto read on: the keep-alive at bus address value 1,
  // then a read cycle's 51 byte reads at the chip. Gives the transfers that
  // reached the bus; the statuses of the reads are kept.
  int tick() {
    const int before = state_->transfers;
    int16_t data = 0;
    read(1, 0, data);
    statuses_.clear();
    for (int i = 0; i < kReadsPerCycle; ++i) {
      data = static_cast<int16_t>(0x100 + i);
      statuses_.push_back(read(kChip, static_cast<int16_t>(i), data));
      values_[i] = data;
    }
    return state_->transfers - before;
  }

  std::vector<int16_t> statuses_;
  int16_t values_[kReadsPerCycle] = {};
};

TEST_F(StuckBus, EachTickCostsAtMostOneTimeoutAndEveryReadStillFailsWithItsStatus) {
  state_->transfer_error = ETIMEDOUT;
  for (int t = 0; t < 10; ++t) {
    EXPECT_EQ(tick(), 1) << "tick " << t;
    for (int i = 0; i < kReadsPerCycle; ++i) {
      EXPECT_EQ(statuses_[i], ETIMEDOUT) << "tick " << t << " read " << i;
      EXPECT_EQ(values_[i], 0x100 + i) << "a failed read stored something";
    }
    now_ms_ += 1000;
  }
  const auto stuck = notices_of(Kind::kBusNotResponding);
  ASSERT_EQ(stuck.size(), 1u) << messages_.str();
  EXPECT_EQ(stuck[0].text, "I2C bus not responding");
  EXPECT_NE(stuck[0].detail.find(tree_.node(3)), std::string::npos) << stuck[0].detail;
  EXPECT_TRUE(notices_of(Kind::kBusResponding).empty());
}

TEST_F(StuckBus, TicksFasterThanASecondProbeOnlyOnceASecond) {
  state_->transfer_error = ETIMEDOUT;
  int touched = 0;
  for (int t = 0; t < 8; ++t, now_ms_ += 250) touched += tick();  // 0 to 1750 ms
  EXPECT_EQ(touched, 2);  // the first timeout at 0, the probe at 1000
}

TEST_F(StuckBus, TheFirstProbeThatSucceedsEndsItAndTheRestOfTheCycleGoesOut) {
  state_->registers[5 << 8 | 7] = 0x5A;
  state_->transfer_error = ETIMEDOUT;
  tick();
  state_->transfer_error = 0;
  now_ms_ += 999;
  EXPECT_EQ(tick(), 0) << "probed before the second was up";
  now_ms_ += 1;
  EXPECT_EQ(tick(), kReadsPerCycle);
  for (int16_t status : statuses_) EXPECT_EQ(status, 0);
  EXPECT_EQ(values_[7], 0x5A);
  const auto back = notices_of(Kind::kBusResponding);
  ASSERT_EQ(back.size(), 1u) << messages_.str();
  EXPECT_NE(back[0].detail.find(tree_.node(3)), std::string::npos);
  // Order: not responding, then responding again.
  EXPECT_EQ(notices_.back().kind, Kind::kBusResponding);
}

TEST_F(StuckBus, WritesAndWordTransfersAreSparedToo) {
  state_->transfer_error = ETIMEDOUT;
  int16_t data = 0;
  EXPECT_EQ(read(kChip, 0, data), ETIMEDOUT);
  const int sent = state_->transfers;
  EXPECT_EQ(write(kChip, 0x28, 1), ETIMEDOUT);
  int16_t word = 3;
  EXPECT_EQ(link_->SMBusReadWord(0, word, kSmbusTarget), ETIMEDOUT);
  EXPECT_EQ(word, 3);
  EXPECT_EQ(link_->SMBusWriteWord(0, 1, kSmbusTarget), ETIMEDOUT);
  EXPECT_EQ(state_->transfers, sent);
}

TEST_F(StuckBus, AChipThatDoesNotAnswerIsNoStuckBus) {
  state_->transfer_error = ENXIO;
  EXPECT_EQ(tick(), kReadsPerCycle);
  EXPECT_TRUE(notices_of(Kind::kBusNotResponding).empty());
}

TEST_F(StuckBus, ReopeningTheBridgeStartsAfresh) {
  state_->transfer_error = ETIMEDOUT;
  tick();
  state_->transfer_error = 0;
  link_->CloseDevices();
  ASSERT_EQ(link_->OpenDeviceByName(kBridge), 0);
  EXPECT_EQ(tick(), kReadsPerCycle);
}

}  // namespace
}  // namespace qlm
