// Answers that do not fit their request: a failure with one message, never a
// value, and the bridge usable again once it answers properly.
#include "hid_fixture.h"
#include "hid_status.h"

namespace qlm::test {
namespace {

using emu::BridgeFault;

// One way of answering wrongly, with the status that both bridges must return for it and the words
// each of them must use.
struct AnswerCase {
  BridgeFault fault;
  int16_t status;
  const char* cp2112_says;   // a part of the message
  const char* mcp2221_says;
  friend void PrintTo(const AnswerCase& c, std::ostream* os) {
    // The name is picked by the fault's numeric value, so this list has to keep the order of the
    // enum, and a fault added to the cases needs its name here.
    const char* names[] = {"none", "no answer", "short answer", "wrong report", "garbled", "wrong length"};
    *os << names[static_cast<int>(c.fault)];
  }
};

class BadAnswer : public BridgeTest, public ::testing::TestWithParam<std::tuple<Bridge, AnswerCase>> {
 protected:
  // GetParam is static, so it can be used here although the BridgeTest base is built before the
  // TestWithParam one.
  BadAnswer() : BridgeTest(std::get<0>(GetParam())) {}
  const AnswerCase& c() const { return std::get<1>(GetParam()); }
};

TEST_P(BadAnswer, FailsWithOneMessageAndNoValue) {
  open();
  bus_.set_register(kChip, 0x11, 0x5A);
  // Set only after the bridge has been opened, so the fault meets the read and not the opening.
  model_->set_fault(c().fault);
  // A marker that differs from the register's 0x5A: if it is still there after the read, the
  // failed transfer stored nothing.
  int16_t data = 0x1234;
  EXPECT_EQ(read(0x11, data), c().status);
  EXPECT_EQ(data, 0x1234);
  // Stops the test here on a wrong count, since the lines below index the first notice.
  ASSERT_EQ(notices_of(AdapterNotice::Kind::kDiagnostic), 1);
  const std::string says = kind_ == Bridge::kCp2112 ? c().cp2112_says : c().mcp2221_says;
  EXPECT_NE(notices_[0].text.find(says), std::string::npos) << notices_[0].text;
  EXPECT_EQ(notices_[0].text.find('\n'), std::string::npos);

  // The same failure again is not said again.
  clock_.now += std::chrono::seconds(2);
  EXPECT_EQ(read(0x11, data), c().status);
  EXPECT_EQ(data, 0x1234);
  // The count runs from the start of the test, so 1 means that the second failure added nothing.
  EXPECT_EQ(notices_of(AdapterNotice::Kind::kDiagnostic), 1);

  model_->set_fault(BridgeFault::kNone);
  // The test clock is moved by hand, so two seconds pass without a sleep.
  clock_.now += std::chrono::seconds(2);
  // The read goes through the same open link, which shows that recovery needs no reopening.
  EXPECT_EQ(read(0x11, data), 0);
  EXPECT_EQ(data, 0x5A);
}

// Two bridges times five faults make ten tests. The expected parts include the figures that showed
// the fault, such as 3 bytes where 7 were expected, so a message that lost its detail would fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadAnswer,
    ::testing::Combine(
        ::testing::Values(Bridge::kCp2112, Bridge::kMcp2221),
        ::testing::Values(
            AnswerCase{BridgeFault::kNoAnswer, hid::kStatusNoAnswer, "CP2112 sent no transfer status within",
                       "MCP2221 sent no answer within"},
            AnswerCase{BridgeFault::kShortAnswer, hid::kStatusBadResponse,
                       "sent a short transfer status: 3 bytes, 7 expected", "with a short report: command 94, 8 bytes (64 expected)"},
            AnswerCase{BridgeFault::kWrongReport, hid::kStatusBadResponse,
                       "answered a transfer status request with another report: 64 bytes (13 02",
                       "with the answer to another: command 94, answer for 95"},
            AnswerCase{BridgeFault::kGarbled, hid::kStatusBadResponse, "reports an unknown transfer status",
                       "answered a transfer with"},
            AnswerCase{BridgeFault::kWrongLength, hid::kStatusBadResponse, "reports another number of bytes read than asked for: 2 read, 1 asked for",
                       "sent more bytes of I2C data than asked for: 61 bytes, 1 outstanding"})));

}  // namespace
}  // namespace qlm::test
