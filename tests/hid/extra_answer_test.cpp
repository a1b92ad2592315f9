// A bridge that sends one answer more than a transfer asked for, after the
// one the transfer ends on: the transfer fails (71) instead of passing, and
// an answer that comes later still is dropped before the next transfer
// instead of being taken as its answer.
#include "hid_fixture.h"
#include "hid_status.h"

namespace qlm::test {
namespace {

// The bridge's own answers, with each answer to its status request (the
// last one a write waits for) sent twice while `twice` is set.
class StatusAnsweredTwice final : public emu::BridgeModel {
 public:
  StatusAnsweredTwice(Bridge kind, emu::ChipBus& bus) : kind_(kind), real_(make_model(kind, bus)) {}
  const emu::HidIdentity& identity() const override { return real_->identity(); }
  std::vector<emu::Report> output(std::span<const uint8_t> r) override {
    std::vector<emu::Report> answers = real_->output(r);
    // The CP2112's status request is report 0x15; the MCP2221's is command
    // 0x10 of its unnumbered report.
    const bool status = kind_ == Bridge::kCp2112 ? r[0] == 0x15 : r.size() > 1 && r[1] == 0x10;
    if (twice && status && !answers.empty()) {
      last = answers.back();
      answers.push_back(last);
    }
    return answers;
  }
  std::optional<emu::Report> get_feature(uint8_t id) override { return real_->get_feature(id); }
  bool set_feature(std::span<const uint8_t> r) override { return real_->set_feature(r); }

  bool twice = false;
  emu::Report last;  // the answer sent twice last

 private:
  Bridge kind_;
  std::unique_ptr<emu::BridgeModel> real_;
};

class ExtraAnswer : public EachBridge {
 protected:
  ExtraAnswer() : doubled_(GetParam(), bus_) { bench_.add("doubled", doubled_, "emu:doubled", "SN02"); }
  void open_doubled() {
    link_ = make_link("SN02");
    ASSERT_EQ(link_->OpenDeviceByName(listed(*link_)), 0);
  }
  StatusAnsweredTwice doubled_;
};

TEST_P(ExtraAnswer, AWriteAnsweredTwiceFailsAndALateAnswerAfterItIsDropped) {
  open_doubled();
  bus_.set_register(kChip, 0x11, 0x5A);
  doubled_.twice = true;
  EXPECT_EQ(write(0x12, 0x44), hid::kStatusBadResponse);
  doubled_.twice = false;
  ASSERT_FALSE(doubled_.last.empty());
  // The same answer once more, after the transfer has looked for more.
  bench_.send_late("doubled", doubled_.last);
  int16_t data = 0;
  EXPECT_EQ(read(0x11, data), 0);
  EXPECT_EQ(data, 0x5A);
  EXPECT_EQ(write(0x12, 0x45), 0);
  EXPECT_EQ(bus_.register_value(kChip, 0x12), 0x45);
}

INSTANTIATE_TEST_SUITE_P(Bridges, ExtraAnswer, ::testing::Values(Bridge::kCp2112, Bridge::kMcp2221));

}  // namespace
}  // namespace qlm::test
