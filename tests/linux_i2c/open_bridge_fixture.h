#pragma once
// A CP2112-like bridge on a fake sysfs tree, opened by the i2c-dev backend
// over a scripted transport, with a clock the test moves and the notices the
// backend gave.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <vector>

#include "adapter_notice.h"
#include "fake_sysfs.h"
#include "linux_i2c_adapter.h"
#include "scripted_transport.h"

namespace qlm {

inline constexpr const char* kBridge = "i2c-3 CP2112 SMBus Bridge on hidraw0";

class OpenBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.add_bus(3, tree_.add_bridge("usb1/1-2", "usbhid", "cp2112", "0001A2B3"),
                  "CP2112 SMBus Bridge on hidraw0");
    LinuxI2cSettings s;
    s.sysfs_root = tree_.sysfs();
    s.dev_root = tree_.dev();
    s.notices = [this](const AdapterNotice& n) {
      notices_.push_back(n);
      messages_ << n.text << '\n';
    };
    s.clock_ms = [this] { return now_ms_; };
    link_ = make_linux_i2c_adapter(s, std::make_unique<test::ScriptedTransport>(state_));
    ASSERT_EQ(link_->OpenDeviceByName(kBridge), 0);
  }

  int16_t read(int16_t address, int16_t reg, int16_t& data) {
    return link_->MiscCommand(kMiscByteRead, address, reg, data);
  }
  int16_t write(int16_t address, int16_t reg, int16_t data) {
    return link_->MiscCommand(kMiscByteWrite, address, reg, data);
  }

  // The notices of one kind, in order.
  std::vector<AdapterNotice> notices_of(AdapterNotice::Kind kind) const {
    std::vector<AdapterNotice> found;
    for (const AdapterNotice& n : notices_)
      if (n.kind == kind) found.push_back(n);
    return found;
  }

  test::FakeSysfs tree_;
  std::ostringstream messages_;
  std::vector<AdapterNotice> notices_;
  uint64_t now_ms_ = 1'000'000;
  std::shared_ptr<test::TransportState> state_ = std::make_shared<test::TransportState>();
  std::unique_ptr<AdapterControl> link_;
};

}  // namespace qlm
