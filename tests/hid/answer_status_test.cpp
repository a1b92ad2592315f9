// Answers that look almost right: each gets its documented status, and no
// value is taken from an exchange in which one came. A bridge that answers a
// request twice, or replays an earlier answer in front of the right one,
// fails that transfer (71) instead of handing over a stale value.
#include "hid_fixture.h"
#include "hid_status.h"

namespace qlm::test {
namespace {

using emu::BridgeFault;

enum class Step { kRead, kWrite };

struct StatusCase {
  const char* name;
  Bridge bridge;
  BridgeFault fault;
  bool primed;     // a good read of register 0x11 comes first and must succeed
  Step step;
  int chip;        // the 7-bit address the step goes to
  int16_t status;  // what the step returns
  friend void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }
};

constexpr int kAbsent = 0x30;

class AnswerStatus : public BridgeTest, public ::testing::TestWithParam<StatusCase> {
 protected:
  AnswerStatus() : BridgeTest(GetParam().bridge) {}
};

TEST_P(AnswerStatus, GetsItsStatusAndGivesNoValue) {
  const StatusCase& c = GetParam();
  open();
  bus_.set_register(kChip, 0x11, 0x5A);
  bus_.set_register(kChip, 0x12, 0x33);
  model_->set_fault(c.fault);
  int16_t data = 0;
  if (c.primed) {
    ASSERT_EQ(read(0x11, data), 0);
    EXPECT_EQ(data, 0x5A);
  }
  data = 0x1234;
  const auto address = static_cast<int16_t>(c.chip << 1);
  if (c.step == Step::kRead) {
    EXPECT_EQ(read(0x12, data, address), c.status);
    if (c.status != 0) {
      EXPECT_EQ(data, 0x1234) << "a value was taken";
    }
  } else {
    EXPECT_EQ(write(0x12, 0x44, address), c.status);
  }
  // Once the bridge answers properly again, so does the backend.
  model_->set_fault(BridgeFault::kNone);
  clock_.now += std::chrono::seconds(2);
  EXPECT_EQ(read(0x11, data), 0);
  EXPECT_EQ(data, 0x5A);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerStatus,
    ::testing::Values(
        StatusCase{"Cp2112AnsweredTwiceRead", Bridge::kCp2112, BridgeFault::kAnsweredTwice, false, Step::kRead,
                   kChip, hid::kStatusBadResponse},
        StatusCase{"Cp2112AnsweredTwiceWrite", Bridge::kCp2112, BridgeFault::kAnsweredTwice, false, Step::kWrite,
                   kChip, hid::kStatusBadResponse},
        StatusCase{"Cp2112ReplayedReadResponse", Bridge::kCp2112, BridgeFault::kReplayed, true, Step::kRead, kChip,
                   hid::kStatusBadResponse},
        StatusCase{"Cp2112ReadResponseOneByteShort", Bridge::kCp2112, BridgeFault::kOneByteShort, false,
                   Step::kRead, kChip, hid::kStatusBadResponse},
        StatusCase{"Cp2112ReadResponseOneByteMore", Bridge::kCp2112, BridgeFault::kOneByteMore, false, Step::kRead,
                   kChip, hid::kStatusBadResponse},
        StatusCase{"Mcp2221AnsweredTwiceRead", Bridge::kMcp2221, BridgeFault::kAnsweredTwice, false, Step::kRead,
                   kChip, hid::kStatusBadResponse},
        StatusCase{"Mcp2221AnsweredTwiceWrite", Bridge::kMcp2221, BridgeFault::kAnsweredTwice, false,
                   Step::kWrite, kChip, hid::kStatusBadResponse},
        StatusCase{"Mcp2221ReplayedData", Bridge::kMcp2221, BridgeFault::kReplayed, true, Step::kRead, kChip,
                   hid::kStatusBadResponse},
        StatusCase{"Mcp2221DataOneByteMore", Bridge::kMcp2221, BridgeFault::kOneByteMore, false, Step::kRead,
                   kChip, hid::kStatusBadResponse},
        StatusCase{"Mcp2221NackInEngineStateOnlyRead", Bridge::kMcp2221, BridgeFault::kNackStateOnly, false,
                   Step::kRead, kAbsent, hid::kStatusNack},
        StatusCase{"Mcp2221NackInEngineStateOnlyWrite", Bridge::kMcp2221, BridgeFault::kNackStateOnly, false,
                   Step::kWrite, kAbsent, hid::kStatusNack}),
    [](const ::testing::TestParamInfo<StatusCase>& i) { return std::string(i.param.name); });

// A bridge answering every transfer wrongly: each kind of problem is said
// once, with the bytes that showed it, and counted in one line when the
// trouble ends, not printed once per transfer.
class RepeatedBadAnswers : public EachBridge {};

TEST_P(RepeatedBadAnswers, SayEachKindOnceAndCountItWhenItEnds) {
  open();
  model_->set_fault(BridgeFault::kGarbled);
  int16_t data = 0;
  for (int i = 0; i < 300; ++i) ASSERT_EQ(read(0x11, data), hid::kStatusBadResponse);
  model_->set_fault(BridgeFault::kWrongReport);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(read(0x11, data), hid::kStatusBadResponse);
  ASSERT_EQ(notices_.size(), 2u);
  model_->set_fault(BridgeFault::kNone);
  ASSERT_EQ(read(0x11, data), 0);
  ASSERT_EQ(notices_.size(), 4u);
  const std::string garbled = notices_[0].text.substr(0, notices_[0].text.find(':'));
  EXPECT_EQ(notices_[2].text, garbled + ": 300 times until a transfer succeeded");
  EXPECT_NE(notices_[3].text.find(": 5 times until a transfer succeeded"), std::string::npos) << notices_[3].text;

  // A new spell of trouble is said again; the close counts what is open.
  model_->set_fault(BridgeFault::kGarbled);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(read(0x11, data), hid::kStatusBadResponse);
  link_->CloseDevices();
  ASSERT_EQ(notices_.size(), 6u);
  EXPECT_EQ(notices_[5].text, garbled + ": 3 times until the bridge was closed");
}

INSTANTIATE_TEST_SUITE_P(Bridges, RepeatedBadAnswers, ::testing::Values(Bridge::kCp2112, Bridge::kMcp2221));

}  // namespace
}  // namespace qlm::test
