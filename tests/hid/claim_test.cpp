// Claims on bridges that are device files: a bridge another program holds is
// not listed as free, listing takes no lock, and opening takes the next free
// bridge when the named one was taken since the list was made. Two files of
// the test's own folder stand in for two hidraw nodes, so that no lock of
// another program on a shared node can decide the outcome.
#include <filesystem>
#include <fstream>

#include <stdlib.h>

#include "device_claim.h"
#include "hid_fixture.h"
#include "hid_status.h"

namespace qlm::test {
namespace {

class Claims : public ::testing::Test {
 protected:
  Claims() {
    for (const std::string* node : {&node_a_, &node_b_}) std::ofstream(*node).put('\0');
    bench_.add("a", first_, node_a_, "A");
    bench_.add("b", second_, node_b_, "B");
  }
  ~Claims() override { std::filesystem::remove_all(folder_); }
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

  static std::string private_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qlm-claims-XXXXXX").string();
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
  }

  const std::string folder_ = private_folder();
  const std::string node_a_ = folder_ + "/hidraw0";
  const std::string node_b_ = folder_ + "/hidraw1";
  const std::string name_a_ = "CP2112 A on " + node_a_;
  const std::string name_b_ = "CP2112 B on " + node_b_;
  emu::ChipBus bus_;
  emu::Cp2112Model first_{bus_}, second_{bus_};
  EmulatedBench bench_;
  std::vector<std::string> said_;
};

TEST_F(Claims, AHeldBridgeIsNotFreeAndListingTakesNoLock) {
  hid::DeviceClaim other;  // another program
  std::string error;
  ASSERT_EQ(other.claim(node_a_, error), hid::DeviceClaim::Result::kClaimed) << error;
  auto a = link();
  int32_t count = 0;
  EXPECT_EQ(listed(*a, count), name_b_);
  EXPECT_EQ(count, 1);
  // The listing held nothing: the other program can still take the second.
  hid::DeviceClaim third;
  EXPECT_EQ(third.claim(node_b_, error), hid::DeviceClaim::Result::kClaimed);
  EXPECT_EQ(listed(*a, count), "");
  EXPECT_EQ(count, 0);
  ASSERT_EQ(said_.size(), 2u);
  EXPECT_EQ(said_[0], name_a_ + " is in use by another program");
}

TEST_F(Claims, OpeningTakesTheNextFreeBridgeWhenTheNamedOneWasTakenMeanwhile) {
  auto a = link();
  int32_t count = 0;
  const std::string names = listed(*a, count);
  ASSERT_EQ(count, 2);
  hid::DeviceClaim other;
  std::string error;
  ASSERT_EQ(other.claim(node_a_, error), hid::DeviceClaim::Result::kClaimed);
  ASSERT_EQ(a->OpenDeviceByName(names.substr(0, names.find(','))), 0);
  // It holds the second one now, which a further panel finds taken.
  auto b = link();
  EXPECT_EQ(b->OpenDeviceByName(name_b_), hid::kStatusInUse);
  other.release();
  EXPECT_EQ(b->OpenDeviceByName(name_a_), 0);
  // Each panel lists the bridge it holds as its own.
  EXPECT_EQ(listed(*a, count), name_b_);
  EXPECT_EQ(listed(*b, count), name_a_);
}

TEST_F(Claims, ClosingLetsGo) {
  auto a = link();
  ASSERT_EQ(a->OpenDeviceByName(name_a_), 0);
  EXPECT_TRUE(hid::DeviceClaim::held_elsewhere(node_a_));
  a->CloseDevices();
  EXPECT_FALSE(hid::DeviceClaim::held_elsewhere(node_a_));
}

}  // namespace
}  // namespace qlm::test
