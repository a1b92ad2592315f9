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

TEST_F(Replug, TheSameSerialNumberOnAnotherPortIsTheSameBridge) {
  pull_out();
  int16_t data = 0;
  EXPECT_THROW(read_chip(data), AdapterError);
  tree_.add_bus(8, tree_.add_bridge("usb1/1-5", "usbhid", "cp2112", "0001A2B3", 3),
                "CP2112 SMBus Bridge on hidraw2");
  EXPECT_EQ(read_chip(data), 0);
  EXPECT_EQ(data, 0x42);
}

TEST_F(Replug, AnotherBridgeIsNotTakenInItsPlace) {
  pull_out();
  int16_t data = 0;
  EXPECT_THROW(read_chip(data), AdapterError);
  tree_.add_bus(9, tree_.add_bridge("usb1/1-6", "usbhid", "cp2112", "FFFF0000", 4),
                "CP2112 SMBus Bridge on hidraw3");
  EXPECT_THROW(read_chip(data), AdapterError);
  EXPECT_EQ(descriptors_on(tree_.node(9)), 0);
  EXPECT_TRUE(notices_of(Kind::kAdapterBack).empty());
}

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

}  // namespace
}  // namespace qlm
