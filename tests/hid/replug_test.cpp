// A bridge pulled out raises on the next call and is said once; the same
// bridge plugged back in is reopened by the next call.
#include "adapter_error.h"
#include "hid_fixture.h"
#include "hid_status.h"

namespace qlm::test {
namespace {

using Kind = AdapterNotice::Kind;

class Replug : public EachBridge {
 protected:
  void SetUp() override { open(); }
};

TEST_P(Replug, UnpluggedRaisesUntilTheSameBridgeIsBack) {
  bench_.unplug("bridge");
  int16_t data = 0x55;
  EXPECT_THROW(read(0, data), AdapterError);
  EXPECT_EQ(data, 0x55);
  ASSERT_EQ(notices_of(Kind::kAdapterGone), 1);
  EXPECT_EQ(notices_.back().text, bridge_label(kind_) + " SN01 on emu:" + bridge_label(kind_) + " was unplugged");
  // While gone: every call raises, also those that send nothing.
  EXPECT_THROW(read(0, data, 1), AdapterError);
  EXPECT_THROW(link_->PostWriteStatus(), AdapterError);
  EXPECT_EQ(notices_of(Kind::kAdapterGone), 1);

  // Back, under another path (the kernel numbers hidraw nodes anew).
  bench_.replug("bridge", "emu:again");
  bus_.set_register(kChip, 0, 0x21);
  EXPECT_EQ(read(0, data), 0);
  EXPECT_EQ(data, 0x21);
  ASSERT_EQ(notices_of(Kind::kAdapterBack), 1);
  EXPECT_EQ(notices_.back().text, bridge_label(kind_) + " SN01 on emu:again is back");
}

TEST_P(Replug, AnotherBridgeIsNotTakenForTheOneThatWent) {
  emu::ChipBus other_bus;
  auto other = make_model(kind_, other_bus);
  bench_.unplug("bridge");
  bench_.add("other", *other, "emu:other", "SN02");
  int16_t data = 0;
  EXPECT_THROW(read(0, data), AdapterError);
  EXPECT_THROW(read(0, data), AdapterError);
  EXPECT_EQ(notices_of(Kind::kAdapterBack), 0);
}

TEST_P(Replug, ClosingEndsTheWaitForIt) {
  bench_.unplug("bridge");
  int16_t data = 0;
  EXPECT_THROW(read(0, data), AdapterError);
  link_->CloseDevices();
  EXPECT_EQ(read(0, data), hid::kStatusNotOpen);
}

INSTANTIATE_TEST_SUITE_P(Bridges, Replug, ::testing::Values(Bridge::kCp2112, Bridge::kMcp2221));

// At the path of a bridge that went, another one appears: with a serial
// number where the first had none, or the other way round. It is not taken
// for the one that went.
struct StrangerCase {
  const char* gone_serial;
  const char* new_serial;
  friend void PrintTo(const StrangerCase& c, std::ostream* os) {
    *os << '"' << c.gone_serial << "\" then \"" << c.new_serial << '"';
  }
};

class StrangerAtTheSamePath : public ::testing::TestWithParam<StrangerCase> {};

TEST_P(StrangerAtTheSamePath, IsNotReopened) {
  emu::ChipBus bus, other_bus;
  bus.add_chip(kChip);
  other_bus.add_chip(kChip);
  emu::Cp2112Model first(bus), second(other_bus);
  EmulatedBench bench;
  bench.add("first", first, "/emu/hidraw4", GetParam().gone_serial);
  std::vector<AdapterNotice> notices;
  HidSettings s;
  s.notices = [&](const AdapterNotice& n) { notices.push_back(n); };
  auto link = make_hid_adapter(s, bench.system());
  int32_t count = 0;
  std::string names;
  link->ListFreeDevices(1, count, names);
  ASSERT_EQ(link->OpenDeviceByName(names), 0) << names;
  bench.unplug("first");
  int16_t data = 0;
  EXPECT_THROW(link->MiscCommand(kMiscByteRead, kChipAddress, 0, data), AdapterError);
  bench.add("second", second, "/emu/hidraw4", GetParam().new_serial);
  EXPECT_THROW(link->MiscCommand(kMiscByteRead, kChipAddress, 0, data), AdapterError);
  for (const AdapterNotice& n : notices) EXPECT_NE(n.kind, Kind::kAdapterBack) << n.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, StrangerAtTheSamePath,
                         ::testing::Values(StrangerCase{"SN01", ""}, StrangerCase{"", "SN01"},
                                           StrangerCase{"SN01", "SN02"}));

}  // namespace
}  // namespace qlm::test
