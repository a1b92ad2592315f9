// Claims on bridges that are device files: a bridge another program holds is
// not listed as free, listing takes no lock, and opening takes the next free
// bridge when the named one was taken since the list was made. /dev/null and
// /dev/zero stand in for two hidraw nodes.
#include "device_claim.h"
#include "hid_fixture.h"
#include "hid_status.h"

namespace qlm::test {
namespace {

class Claims : public ::testing::Test {
 protected:
  Claims() {
    bench_.add("a", first_, "/dev/null", "A");
    bench_.add("b", second_, "/dev/zero", "B");
  }
  std::unique_ptr<AdapterControl> link() {
    HidSettings s;
    s.notices = [this](const AdapterNotice& n) { said_.push_back(n.text); };
    return make_hid_adapter(s, bench_.system());
  }
  static std::string listed(AdapterControl& a, int32_t& count) {
    std::string names;
    a.ListFreeDevices(1, count, names);
    return names;
  }

  emu::ChipBus bus_;
  emu::Cp2112Model first_{bus_}, second_{bus_};
  EmulatedBench bench_;
  std::vector<std::string> said_;
};

TEST_F(Claims, AHeldBridgeIsNotFreeAndListingTakesNoLock) {
  hid::DeviceClaim other;  // another program
  std::string error;
  ASSERT_EQ(other.claim("/dev/null", error), hid::DeviceClaim::Result::kClaimed) << error;
  auto a = link();
  int32_t count = 0;
  EXPECT_EQ(listed(*a, count), "CP2112 B on /dev/zero");
  EXPECT_EQ(count, 1);
  // The listing held nothing: the other program can still take the second.
  hid::DeviceClaim third;
  EXPECT_EQ(third.claim("/dev/zero", error), hid::DeviceClaim::Result::kClaimed);
  EXPECT_EQ(listed(*a, count), "");
  EXPECT_EQ(count, 0);
  ASSERT_EQ(said_.size(), 2u);
  EXPECT_EQ(said_[0], "CP2112 A on /dev/null is in use by another program");
}

TEST_F(Claims, OpeningTakesTheNextFreeBridgeWhenTheNamedOneWasTakenMeanwhile) {
  auto a = link();
  int32_t count = 0;
  const std::string names = listed(*a, count);
  ASSERT_EQ(count, 2);
  hid::DeviceClaim other;
  std::string error;
  ASSERT_EQ(other.claim("/dev/null", error), hid::DeviceClaim::Result::kClaimed);
  ASSERT_EQ(a->OpenDeviceByName(names.substr(0, names.find(','))), 0);
  // It holds the second one now, which a further panel finds taken.
  auto b = link();
  EXPECT_EQ(b->OpenDeviceByName("CP2112 B on /dev/zero"), hid::kStatusInUse);
  other.release();
  EXPECT_EQ(b->OpenDeviceByName("CP2112 A on /dev/null"), 0);
  // Each panel lists the bridge it holds as its own.
  EXPECT_EQ(listed(*a, count), "CP2112 B on /dev/zero");
  EXPECT_EQ(listed(*b, count), "CP2112 A on /dev/null");
}

TEST_F(Claims, ClosingLetsGo) {
  auto a = link();
  ASSERT_EQ(a->OpenDeviceByName("CP2112 A on /dev/null"), 0);
  EXPECT_TRUE(hid::DeviceClaim::held_elsewhere("/dev/null"));
  a->CloseDevices();
  EXPECT_FALSE(hid::DeviceClaim::held_elsewhere("/dev/null"));
}

}  // namespace
}  // namespace qlm::test
