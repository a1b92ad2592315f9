// What opening sets up on each bridge, and a bridge that is not what its ids say.
#include "hid_fixture.h"
#include "hid_status.h"

namespace qlm::test {
namespace {

TEST(Cp2112Open, SetsStandardModeOneRetrySclLowTimeoutAndNoAutomaticReads) {
  emu::ChipBus bus;
  emu::Cp2112Model model(bus);
  EmulatedBench bench;
  bench.add("c", model, "emu:c", "S");
  auto link = make_hid_adapter(HidSettings{}, bench.system());
  ASSERT_EQ(link->OpenDeviceByName("CP2112 S on emu:c"), 0);
  const emu::Report c = model.smbus_configuration();
  ASSERT_EQ(c.size(), 14u);
  EXPECT_EQ((c[1] << 24) | (c[2] << 16) | (c[3] << 8) | c[4], 100000);  // Hz
  EXPECT_EQ(c[6], 0);                                                  // auto send read off
  EXPECT_EQ(c[11], 1);                                                 // SCL low timeout on
  EXPECT_EQ(c[12] << 8 | c[13], 1);                                    // one retry
}

TEST(Mcp2221Open, SetsStandardMode) {
  emu::ChipBus bus;
  emu::Mcp2221Model model(bus);
  EmulatedBench bench;
  bench.add("m", model, "emu:m", "S");
  auto link = make_hid_adapter(HidSettings{}, bench.system());
  ASSERT_EQ(link->OpenDeviceByName("MCP2221 S on emu:m"), 0);
  EXPECT_EQ(model.clock_divider(), 117);  // 12 MHz / (117 + 3) = 100 kHz
}

// A device with a CP2112's ids that answers as something else.
class NotACp2112 final : public emu::BridgeModel {
 public:
  explicit NotACp2112(emu::ChipBus& bus) : real_(bus) {}
  const emu::HidIdentity& identity() const override { return real_.identity(); }
  std::vector<emu::Report> output(std::span<const uint8_t> r) override { return real_.output(r); }
  std::optional<emu::Report> get_feature(uint8_t id) override {
    if (id == 0x05) return emu::Report{0x05, 0x0D, 0x01};  // another part number
    return real_.get_feature(id);
  }
  bool set_feature(std::span<const uint8_t> r) override { return real_.set_feature(r); }

 private:
  emu::Cp2112Model real_;
};

TEST(Cp2112Open, APartThatIsNoCp2112IsNotOpened) {
  emu::ChipBus bus;
  NotACp2112 model(bus);
  EmulatedBench bench;
  bench.add("c", model, "emu:c", "S");
  std::vector<std::string> said;
  HidSettings s;
  s.notices = [&](const AdapterNotice& n) { said.push_back(n.text); };
  auto link = make_hid_adapter(s, bench.system());
  EXPECT_EQ(link->OpenDeviceByName("CP2112 S on emu:c"), hid::kStatusBadResponse);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], "cannot set up CP2112 S on emu:c: CP2112 reports part number 0D, not a CP2112 (0C)");
  int16_t data = 0;
  EXPECT_EQ(link->MiscCommand(kMiscByteRead, 10, 0, data), hid::kStatusNotOpen);
}
// An MCP2221 pulled out while the backend sets it up: the message says so,
// instead of passing on the bare reason of a read that failed.
class UnpluggedOnFirstCommand final : public emu::BridgeModel {
 public:
  UnpluggedOnFirstCommand(emu::ChipBus& bus, EmulatedBench& bench) : real_(bus), bench_(bench) {}
  const emu::HidIdentity& identity() const override { return real_.identity(); }
  std::vector<emu::Report> output(std::span<const uint8_t> r) override {
    bench_.unplug("m");
    return real_.output(r);
  }
  std::optional<emu::Report> get_feature(uint8_t id) override { return real_.get_feature(id); }
  bool set_feature(std::span<const uint8_t> r) override { return real_.set_feature(r); }

 private:
  emu::Mcp2221Model real_;
  EmulatedBench& bench_;
};

TEST(Mcp2221Open, ABridgePulledOutDuringTheSetUpSaysSo) {
  emu::ChipBus bus;
  EmulatedBench bench;
  UnpluggedOnFirstCommand model(bus, bench);
  bench.add("m", model, "emu:m", "S");
  std::vector<std::string> said;
  HidSettings s;
  s.notices = [&](const AdapterNotice& n) { said.push_back(n.text); };
  auto link = make_hid_adapter(s, bench.system());
  EXPECT_EQ(link->OpenDeviceByName("MCP2221 S on emu:m"), hid::kStatusIoError);
  EXPECT_EQ(said, std::vector<std::string>{"cannot set up MCP2221 S on emu:m: it was unplugged during the set-up"});
}

}  // namespace
}  // namespace qlm::test
