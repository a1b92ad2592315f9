// A bridge pulled out while open, and plugged back: its descriptor goes at
// once, and the same bridge (same USB device, or same serial number) is
// reopened on the next call; another bridge is not taken in its place.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "adapter_error.h"
#include "open_bridge_fixture.h"

namespace qlm {
namespace {

using Kind = AdapterNotice::Kind;
namespace fs = std::filesystem;

// Descriptors of this process open on `path`.
int descriptors_on(const std::string& path) {
  int n = 0;
  std::error_code ec;
  const fs::path wanted = fs::canonical(path, ec);
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec))
    n += fs::read_symlink(fd.path(), ec) == wanted;
  return n;
}

class Replug : public OpenBridge {
 protected:
  void SetUp() override {
    OpenBridge::SetUp();
    state_->registers[5 << 8 | 0x11] = 0x42;
  }

  // The read the next tick makes; raises while the bridge is gone.
  int16_t read_chip(int16_t& data) { return read(10, 0x11, data); }

  void pull_out() {
    ASSERT_EQ(descriptors_on(tree_.node(3)), 1);
    tree_.remove_device("usb1/1-2");
  }
};

TEST_F(Replug, APulledBridgeIsClosedAtOnceSaidOnceAndRaisesWhileGone) {
  pull_out();
  int16_t data = 0;
  try {
    read_chip(data);
    FAIL() << "no error raised";
  } catch (const AdapterError& e) {
    EXPECT_NE(std::string(e.what()).find("i2c-3 is gone"), std::string::npos) << e.what();
  }
  EXPECT_EQ(descriptors_on(tree_.node(3)), 0) << "the pulled bridge's node is still open";
  EXPECT_EQ(state_->transfers, 0);
  for (int i = 0; i < 3; ++i) EXPECT_THROW(read_chip(data), AdapterError);
  const auto gone = notices_of(Kind::kAdapterGone);
  ASSERT_EQ(gone.size(), 1u) << messages_.str();
  EXPECT_NE(gone[0].detail.find(tree_.node(3)), std::string::npos);
}

TEST_F(Replug, TheKeepAliveAloneNoticesThePull) {
  pull_out();
  int16_t data = 0;
  EXPECT_THROW(read(1, 0, data), AdapterError);  // sends nothing, yet finds the bridge gone
  EXPECT_EQ(descriptors_on(tree_.node(3)), 0);
}

TEST_F(Replug, TheSameBridgeBackOnTheSamePortIsReopenedOnTheNextCall) {
  pull_out();
  int16_t data = 0;
  EXPECT_THROW(read_chip(data), AdapterError);
  // Back with a new bus number and a new HID device, as the kernel does it.
  tree_.add_bus(7, tree_.add_bridge("usb1/1-2", "usbhid", "cp2112", "", 2),
                "CP2112 SMBus Bridge on hidraw1");
  EXPECT_EQ(read_chip(data), 0);
  EXPECT_EQ(data, 0x42);
  EXPECT_EQ(descriptors_on(tree_.node(7)), 1);
  const auto back = notices_of(Kind::kAdapterBack);
  ASSERT_EQ(back.size(), 1u) << messages_.str();
  EXPECT_NE(back[0].detail.find(tree_.node(7)), std::string::npos);
  EXPECT_EQ(notices_.back().kind, Kind::kAdapterBack);
  // And it is the open bus from then on: listed for its owner.
  int32_t count = 0;
  std::string names;
  link_->ListFreeDevices(1, count, names);
  EXPECT_EQ(names, "i2c-7 CP2112 SMBus Bridge on hidraw1");
}

// A bridge plugged in on another USB port after the open one was pulled: the
// same bridge (by serial number) is reopened, another one is not taken.
struct OtherPortCase {
  const char* name;
  const char* serial;
  bool same_bridge;
};

class ReplugOnAnotherPort : public Replug, public ::testing::WithParamInterface<OtherPortCase> {};

TEST_P(ReplugOnAnotherPort, IsTheOpenBridgeOnlyByItsSerialNumber) {
  pull_out();
  int16_t data = 0;
  EXPECT_THROW(read_chip(data), AdapterError);
  tree_.add_bus(8, tree_.add_bridge("usb1/1-5", "usbhid", "cp2112", GetParam().serial, 3),
                "CP2112 SMBus Bridge on hidraw2");
  if (GetParam().same_bridge) {
    EXPECT_EQ(read_chip(data), 0);
    EXPECT_EQ(data, 0x42);
  } else {
    EXPECT_THROW(read_chip(data), AdapterError);
    EXPECT_EQ(descriptors_on(tree_.node(8)), 0);
    EXPECT_TRUE(notices_of(Kind::kAdapterBack).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Serials, ReplugOnAnotherPort,
                         ::testing::Values(OtherPortCase{"TheSameSerialNumber", "0001A2B3", true},
                                           OtherPortCase{"AnotherSerialNumber", "FFFF0000", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Replug, ABridgeBackWhileAnotherProgramHoldsItStaysGoneUntilItIsFree) {
  pull_out();
  int16_t data = 0;
  EXPECT_THROW(read_chip(data), AdapterError);
  tree_.add_bus(7, tree_.add_bridge("usb1/1-2", "usbhid", "cp2112", "", 2),
                "CP2112 SMBus Bridge on hidraw1");
  const int holder = ::open(tree_.node(7).c_str(), O_RDWR);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  EXPECT_THROW(read_chip(data), AdapterError);
  ::close(holder);
  EXPECT_EQ(read_chip(data), 0);
}

TEST_F(Replug, AfterCloseAReturningBridgeIsLeftAlone) {
  pull_out();
  int16_t data = 0;
  EXPECT_THROW(read_chip(data), AdapterError);
  link_->CloseDevices();
  tree_.add_bus(7, tree_.add_bridge("usb1/1-2", "usbhid", "cp2112", "", 2),
                "CP2112 SMBus Bridge on hidraw1");
  EXPECT_NE(read_chip(data), 0);
  EXPECT_EQ(descriptors_on(tree_.node(7)), 0);
}

// A USB device with two I2C interfaces (two buses): after a replug, the bus
// of the interface that was open is reopened, not the first of the device,
// whether it comes back on the same port or (same serial number) another.
struct TwoInterfaceCase {
  const char* opened;  // "1.0" or "1.1"
  const char* back_on; // the USB port it comes back on
  friend void PrintTo(const TwoInterfaceCase& c, std::ostream* os) {
    *os << "interface " << c.opened << ", back on " << c.back_on;
  }
};

class TwoInterfaces : public ::testing::TestWithParam<TwoInterfaceCase> {
 protected:
  // The device's two buses, interface 1.0 first: numbers `first` and `first` + 1.
  void plug(const std::string& port, int first) {
    tree_.add_usb_device("usb1/" + port, "DUAL-7");
    for (int i = 0; i < 2; ++i) {
      const std::string interface = "usb1/" + port + "/" + port + ":1." + std::to_string(i);
      tree_.add_device(interface, "usb", false, "i2c-tiny-usb");
      tree_.add_bus(first + i, interface, i == 0 ? "Dual port A" : "Dual port B");
    }
  }
  test::FakeSysfs tree_;
  std::shared_ptr<test::TransportState> state_ = std::make_shared<test::TransportState>();
};

TEST_P(TwoInterfaces, TheInterfaceThatWasOpenIsReopened) {
  plug("1-7", 20);
  LinuxI2cSettings s;
  s.sysfs_root = tree_.sysfs();
  s.dev_root = tree_.dev();
  s.notices = [](const AdapterNotice&) {};
  s.clock_ms = [] { return uint64_t{1'000'000}; };
  auto link = make_linux_i2c_adapter(s, std::make_unique<test::ScriptedTransport>(state_));
  const bool second = std::string(GetParam().opened) == "1.1";
  ASSERT_EQ(link->OpenDeviceByName(second ? "i2c-21 Dual port B" : "i2c-20 Dual port A"), 0);
  tree_.remove_device("usb1/1-7");
  int16_t data = 0;
  EXPECT_THROW(link->MiscCommand(kMiscByteRead, 10, 0x11, data), AdapterError);
  plug(GetParam().back_on, 30);
  EXPECT_EQ(link->MiscCommand(kMiscByteRead, 10, 0x11, data), 0);
  EXPECT_EQ(descriptors_on(tree_.node(second ? 31 : 30)), 1);
  EXPECT_EQ(descriptors_on(tree_.node(second ? 30 : 31)), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoInterfaces,
                         ::testing::Values(TwoInterfaceCase{"1.0", "1-7"}, TwoInterfaceCase{"1.1", "1-7"},
                                           TwoInterfaceCase{"1.1", "1-9"}));

}  // namespace
}  // namespace qlm
